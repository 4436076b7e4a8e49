// A picture of the screen, as the capture hands it to the encoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/src/bytes.h"

namespace dorvik::host {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

/// Borrowed rows from the top, each pixel as blue, green, red and an ignored byte.
struct BgrxPicture {
  static constexpr std::size_t kPixelBytes = 4;
  /// Colour conversion reads a little past the last row. A picture whose bytes do not include
  /// this many more is copied first.
  static constexpr std::size_t kPadding = 64;

  /// The bytes to set aside for a picture whose rows have no gaps, with the padding.
  static std::size_t buffer_bytes(PixelSize size) {
    return kPixelBytes * size.width * size.height + kPadding;
  }

  static BgrxPicture packed(ByteView bytes, PixelSize size) {
    return {.bytes = bytes, .stride = kPixelBytes * size.width, .size = size};
  }

  ByteView bytes;
  std::size_t stride = 0;
  PixelSize size;
};

}  // namespace dorvik::host
