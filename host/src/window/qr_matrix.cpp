#include "host/src/window/qr_matrix.h"

#include <qrencode.h>

#include "base/src/handle.h"

namespace dorvik::host::window {

Result<QrMatrix> invite_qr_matrix(const std::string& text) {
  constexpr int kQuietZone = 4;
  constexpr int kSmallestVersionThatFits = 0;
  constexpr int kKeepCase = 1;
  const Handle<QRcode, QRcode_free> code(QRcode_encodeString(text.c_str(), kSmallestVersionThatFits,
                                                             QR_ECLEVEL_M, QR_MODE_8, kKeepCase));
  if (!code) return os_failure();

  QrMatrix matrix{.side = code->width + 2 * kQuietZone};
  matrix.modules.resize(static_cast<std::size_t>(matrix.side) * matrix.side);
  for (int row = 0; row < code->width; ++row) {
    for (int column = 0; column < code->width; ++column) {
      // The higher bits say what kind of module it is.
      matrix.modules[(row + kQuietZone) * matrix.side + column + kQuietZone] =
          code->data[row * code->width + column] & 1;
    }
  }
  return matrix;
}

}  // namespace dorvik::host::window
