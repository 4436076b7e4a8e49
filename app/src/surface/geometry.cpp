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

/// How many times the canvas's area the converted part of a picture may take. Zoomed in, it is
/// little more than the canvas, but for a picture of a few pixels.
constexpr double kLargestPart = 4;

struct Along {
  Span source;
  Span target;
  Span shown;
};

/// The picture's `length` pixels over the viewport's `span` of a canvas `canvas` pixels long.
std::optional<Along> along(std::int64_t length, Span span, std::int64_t canvas) {
  if (length <= 0 || span.length <= 0) return std::nullopt;
  const std::int64_t shown_from = std::max<std::int64_t>(span.from, 0);
  const std::int64_t shown_to = std::min(span.from + span.length, canvas);
  if (shown_to <= shown_from) return std::nullopt;
  const Span shown{shown_from, shown_to - shown_from};
  if (span.from >= 0 && span.from + span.length <= canvas) return Along{{0, length}, span, shown};

  const double zoom = static_cast<double>(span.length) / static_cast<double>(length);
  // A bilinear filter reads the pixel after the one it starts at, a chroma sample covers two, and
  // a picture made smaller is filtered over more of them.
  const auto margin = static_cast<std::int64_t>(3 + std::ceil(1 / zoom));
  // Enough for the whole canvas, so that the part keeps its length wherever it is.
  const auto part =
      static_cast<std::int64_t>(std::ceil(static_cast<double>(canvas) / zoom)) + 2 * margin + 3;
  if (part >= length) return Along{{0, length}, span, shown};
  // The centre of the first pixel that shows, in the picture's pixels.
  const double first = (static_cast<double>(shown_from - span.from) + 0.5) / zoom - 0.5;
  const auto even = [](std::int64_t value) { return value & ~std::int64_t{1}; };
  std::int64_t from = even(std::max<std::int64_t>(0, std::llround(std::floor(first)) - margin));
  std::int64_t to = from + part;
  if (to > length) {
    from = even(length - part);
    to = length;
  }
  const std::int64_t target_from = span.from + std::llround(static_cast<double>(from) * zoom);
  // At the far end it ends with the picture.
  const std::int64_t target_length = to == length
                                         ? span.from + span.length - target_from
                                         : std::llround(static_cast<double>(to - from) * zoom);
  const std::int64_t visible_from = std::max(shown.from, target_from);
  const std::int64_t visible_to = std::min(shown.from + shown.length, target_from + target_length);
  return Along{
      {from, to - from}, {target_from, target_length}, {visible_from, visible_to - visible_from}};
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

std::optional<PicturePart> visible_part(PictureSize picture, const Viewport& viewport,
                                        Canvas canvas) {
  // GL counts rows from the bottom.
  const std::int64_t top = std::int64_t{canvas.height} - viewport.bottom - viewport.height;
  const auto across = along(picture.width, {viewport.left, viewport.width}, canvas.width);
  const auto down = along(picture.height, {top, viewport.height}, canvas.height);
  if (!across || !down) return std::nullopt;
  const double area =
      static_cast<double>(across->target.length) * static_cast<double>(down->target.length);
  if (area > kLargestPart * canvas.width * canvas.height) return std::nullopt;
  return PicturePart{.columns = across->source,
                     .rows = down->source,
                     .across = across->target,
                     .down = down->target,
                     .shown_across = across->shown,
                     .shown_down = down->shown};
}

}  // namespace dorvik::app
