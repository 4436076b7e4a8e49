// The size of a picture in pixels.
#pragma once

#include <cstdint>

namespace dorvik::app {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

}  // namespace dorvik::app
