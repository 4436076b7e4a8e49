// The invite as a QR code. Safe on any thread.
#pragma once

#include <string>

#include "base/src/bytes.h"
#include "base/src/result.h"

namespace dorvik::host::window {

/// A square of modules, with the quiet zone that scanners need around the code.
struct QrMatrix {
  int side = 0;
  /// Row by row; 1 for dark.
  Bytes modules;

  bool is_dark(int row, int column) const { return modules[row * side + column] != 0; }
};

/// Fails for a text that is too long for any QR code.
Result<QrMatrix> invite_qr_matrix(const std::string& text);

}  // namespace dorvik::host::window
