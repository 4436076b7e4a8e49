// A picture of the screen, as the capture hands it to the encoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/src/bytes.h"

namespace dorvik::host {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

/// Pixels from the left and from the top.
struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelRect&) const = default;

  std::uint64_t area() const { return std::uint64_t{width} * height; }
  std::uint32_t right() const { return x + width; }
  std::uint32_t bottom() const { return y + height; }
};

/// The smallest rectangle that holds both.
inline PixelRect bounding(const PixelRect& a, const PixelRect& b) {
  const auto left = std::min(a.x, b.x);
  const auto top = std::min(a.y, b.y);
  return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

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
