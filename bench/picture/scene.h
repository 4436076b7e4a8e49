// What the host's screen shows while it is measured: 1920 by 1080, at 60 pictures a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/result.h"
#include "host/src/picture.h"

namespace dorvik::bench {

inline constexpr host::PixelSize kScreen{1920, 1080};
inline constexpr auto kFramePeriod = std::chrono::nanoseconds(std::chrono::seconds(1)) / 60;

/// Painted in advance, so that playing it costs next to nothing.
struct Scene {
  /// BGRX rows as wide as the screen.
  Bytes pixels;
  /// Where in `pixels` each picture of the loop begins.
  std::vector<std::size_t> starts;

  bool moves() const { return starts.size() > 1; }
  std::size_t start_of(std::size_t frame) const { return starts[frame % starts.size()]; }
};

/// "still", "scrolling" or "moving".
Result<Scene> paint_scene(std::string_view name);

}  // namespace dorvik::bench
