// Where in the window a picture goes. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "app/src/decode/picture_size.h"

namespace dorvik::app {

/// The page's place for the picture, in CSS pixels from the top left.
struct VideoRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const VideoRect&) const = default;
};

/// The area's size in device pixels, and how many of those make a CSS pixel.
struct Canvas {
  int width = 0;
  int height = 0;
  int scale = 1;
};

/// In device pixels from the bottom left, as GL counts.
struct Viewport {
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Viewport&) const = default;
};

/// What the bars and a surface without a picture show, in 8-bit sRGB.
struct Backdrop {
  std::uint8_t red = 14;
  std::uint8_t green = 15;
  std::uint8_t blue = 18;
};
inline constexpr Backdrop kBackdrop;

/// As large as fits `rect`, or else the canvas, with its shape kept, and centred.
Viewport fit_picture(PictureSize picture, const std::optional<VideoRect>& rect, Canvas canvas);

}  // namespace dorvik::app
