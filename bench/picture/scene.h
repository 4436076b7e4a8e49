// What the host's screen shows while it is measured, at 60 pictures a second, at the screen's size.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/result.h"
#include "host/src/picture.h"

namespace dorvik::bench {

inline constexpr auto kFramePeriod = std::chrono::nanoseconds(std::chrono::seconds(1)) / 60;

/// Painted in advance, so that playing it costs next to nothing.
struct Scene {
  host::PixelSize size;
  /// BGRX rows as wide as the screen.
  Bytes pixels;
  /// Where in `pixels` each picture of the loop begins.
  std::vector<std::size_t> starts;

  bool moves() const { return starts.size() > 1; }
  std::size_t start_of(std::size_t frame) const { return starts[frame % starts.size()]; }
};

/// "still", "scrolling" or "moving", for a screen of that size.
Result<Scene> paint_scene(std::string_view name, host::PixelSize screen);

}  // namespace dorvik::bench
