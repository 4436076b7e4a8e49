// A row of squares in the middle of the host's screen, by which the viewer's pixels tell which
// picture they are. Each square is one bit, in a colour that nothing else on either screen has.
#pragma once

#include <cstdint>

#include <xcb/xproto.h>

#include "bench/picture/scene.h"

namespace dorvik::bench {

struct Stamp {
  static constexpr int kSquares = 6;
  /// The same share of any screen's width as 48 pixels are of 1920.
  static constexpr double kSideOfWidth = 48.0 / 1920;

  /// Where a square goes on a screen of that size.
  static xcb_rectangle_t place(host::PixelSize screen, int square) {
    const auto side = static_cast<std::uint16_t>(kSideOfWidth * screen.width);
    const int left = (static_cast<int>(screen.width) - kSquares * side) / 2 + square * side;
    const int top = (static_cast<int>(screen.height) - side) / 2;
    return {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), side, side};
  }
  /// As 0xRRGGBB.
  static constexpr std::uint32_t kSet = 0xFF00FF;
  static constexpr std::uint32_t kClear = 0x00FF00;

  /// The lowest flips at every click; the others count the scene's pictures.
  unsigned bits = 0;

  void count_click() { bits ^= 1; }
  void count_frame() { bits += 2; }
  bool clicks() const { return bits & 1; }
  unsigned frames() const { return bits >> 1; }
  std::uint32_t colour(int square) const { return bits >> square & 1 ? kSet : kClear; }
};

}  // namespace dorvik::bench
