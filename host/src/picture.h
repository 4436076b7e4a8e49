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

  /// How many bytes a picture takes whose rows have no gaps between them.
  static std::size_t packed_bytes(PixelSize size) { return kPixelBytes * size.width * size.height; }

  static BgrxPicture packed(ByteView bytes, PixelSize size) {
    return {.bytes = bytes, .stride = kPixelBytes * size.width, .size = size};
  }

  ByteView bytes;
  std::size_t stride = 0;
  PixelSize size;
};

}  // namespace dorvik::host
