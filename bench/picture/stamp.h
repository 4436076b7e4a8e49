// A row of squares in the middle of the host's screen, by which the viewer's pixels tell which
// picture they are. Each square is one bit, in a colour that nothing else on either screen has.
#pragma once

#include <cstdint>

#include "bench/picture/scene.h"

namespace dorvik::bench {

struct Stamp {
  static constexpr int kSquares = 6;
  static constexpr int kSide = 48;
  static constexpr int kLeft = (kScreen.width - kSquares * kSide) / 2;
  static constexpr int kTop = (kScreen.height - kSide) / 2;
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
