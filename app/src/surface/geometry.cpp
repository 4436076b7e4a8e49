#include "app/src/surface/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvik::app {
namespace {

/// The page may send any number at all.
std::int32_t to_pixels(double value) {
  using Limits = std::numeric_limits<std::int32_t>;
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(
      std::clamp<double>(std::round(value), Limits::min(), Limits::max()));
}

VideoRect in_device_pixels(const std::optional<VideoRect>& rect, Canvas canvas) {
  if (!rect) return {0, 0, static_cast<double>(canvas.width), static_cast<double>(canvas.height)};
  const double scale = canvas.scale;
  return {rect->x * scale, rect->y * scale, rect->width * scale, rect->height * scale};
}

}  // namespace

Viewport fit_picture(PictureSize picture, const std::optional<VideoRect>& rect, Canvas canvas) {
  const VideoRect target = in_device_pixels(rect, canvas);
  const double zoom = std::fmin(target.width / picture.width, target.height / picture.height);
  const double width = zoom * picture.width;
  const double height = zoom * picture.height;
  const double left = (target.width - width) * 0.5 + target.x;
  const double top = (target.height - height) * 0.5 + target.y;
  return {to_pixels(left), to_pixels(canvas.height - top - height), to_pixels(width),
          to_pixels(height)};
}

}  // namespace dorvik::app
