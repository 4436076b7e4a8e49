#include "app/src/surface/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

/// How far, in canvas pixels, the part's length and start may move from the least that would do,
/// to find the ones that land nearest to whole pixels of the canvas.
constexpr double kLeeway = 12;

/// The picture's pixels along one side of the canvas.
struct Along {
  /// The picture's pixels to convert.
  Span source;
  /// Where they go on the canvas, scaled.
  Span target;
  /// What of that lies on the canvas.
  Span shown;
};

Span overlap(Span a, Span b) {
  const std::int64_t from = std::max(a.from, b.from);
  const std::int64_t to = std::min(a.from + a.length, b.from + b.length);
  return {from, std::max<std::int64_t>(to - from, 0)};
}

std::int64_t round_down_to_even(std::int64_t value) { return value & ~std::int64_t{1}; }

/// The picture along one side of the viewport, as GL lays it: the picture's pixel edge `u` at
/// `viewport.from + u * zoom` on the canvas.
class Mapping {
 public:
  Mapping(std::int64_t length, Span viewport)
      : viewport_(viewport),
        zoom_(static_cast<double>(viewport.length) / static_cast<double>(length)) {}

  double zoom() const { return zoom_; }
  double on_canvas(double u) const { return static_cast<double>(viewport_.from) + u * zoom_; }
  double in_picture(double x) const { return (x - static_cast<double>(viewport_.from)) / zoom_; }

  /// How far, in canvas pixels, a part converted from `source` into `target` lies from this
  /// mapping anywhere in `shown`. The difference grows evenly across the part, so its ends tell.
  double misplacement(Span source, Span target, Span shown) const {
    const double scale = static_cast<double>(target.length) / static_cast<double>(source.length);
    const auto error = [&](std::int64_t x) {
      const double part_says =
          static_cast<double>(source.from) + static_cast<double>(x - target.from) / scale;
      return std::abs(on_canvas(part_says) - static_cast<double>(x));
    };
    return std::max(error(shown.from), error(shown.from + shown.length));
  }

 private:
  Span viewport_;
  double zoom_;
};

/// The picture's pixels that a bilinear filter reads around those that show: the next one, two
/// for a chroma sample, and more for a picture made smaller.
std::int64_t filter_margin(double zoom) {
  return static_cast<std::int64_t>(3 + std::ceil(1 / zoom));
}

/// Of the lengths that cover the canvas from any start in the leeway, the one whose length on the
/// canvas is nearest to a whole number of pixels, so that the part's scale is nearly the zoom.
/// It depends on the zoom alone, so that panning keeps the scaler.
std::int64_t part_length(const Mapping& mapping, std::int64_t canvas, std::int64_t margin,
                         std::int64_t leeway) {
  const auto least =
      static_cast<std::int64_t>(std::ceil(static_cast<double>(canvas) / mapping.zoom())) +
      2 * margin + 3 + leeway;
  const auto off_whole = [&](std::int64_t length) {
    const double on_canvas = static_cast<double>(length) * mapping.zoom();
    return std::abs(on_canvas - std::round(on_canvas));
  };
  std::int64_t best = least;
  for (std::int64_t length = least + 1; length <= least + leeway; ++length) {
    if (off_whole(length) < off_whole(best)) best = length;
  }
  return best;
}

/// The places on the canvas for the picture's `source` pixels, at their length there: the whole
/// pixels either side of where GL puts them. A part that ends with the picture ends with the
/// viewport instead, so that the picture's last pixel is where GL draws it.
std::vector<Span> places(const Mapping& mapping, Span source, std::int64_t length, Span viewport) {
  const auto target_length = std::llround(static_cast<double>(source.length) * mapping.zoom());
  if (source.from + source.length == length) {
    return {{viewport.from + viewport.length - target_length, target_length}};
  }
  const double place = mapping.on_canvas(static_cast<double>(source.from));
  return {{static_cast<std::int64_t>(std::floor(place)), target_length},
          {static_cast<std::int64_t>(std::ceil(place)), target_length}};
}

/// The picture's `length` pixels over the `viewport`'s pixels of a canvas `canvas` pixels long:
/// the whole picture where it all shows, else a part of about the canvas's length, placed as near
/// as can be to where GL draws the picture.
std::optional<Along> along(std::int64_t length, Span viewport, std::int64_t canvas) {
  if (length <= 0 || viewport.length <= 0) return std::nullopt;
  const Span shown = overlap(viewport, {0, canvas});
  if (shown.length == 0) return std::nullopt;
  const Along whole{{0, length}, viewport, shown};
  if (shown == viewport) return whole;

  const Mapping mapping(length, viewport);
  const std::int64_t margin = filter_margin(mapping.zoom());
  // In the picture's pixels, and even, for the start moves by two.
  const std::int64_t leeway =
      round_down_to_even(static_cast<std::int64_t>(std::ceil(kLeeway / mapping.zoom())) + 1);
  const std::int64_t part = part_length(mapping, canvas, margin, leeway);
  if (part >= length) return whole;

  // Starts are even, so that the half-sized chroma planes start at a whole sample. The latest
  // leaves the filters their margin before the first pixel that shows, and the last that there
  // is ends the part with the picture, a pixel longer if need be.
  const auto first_shown =
      static_cast<std::int64_t>(std::floor(mapping.in_picture(static_cast<double>(shown.from))));
  const std::int64_t latest_start =
      std::max<std::int64_t>(round_down_to_even(first_shown - margin), 0);
  const std::int64_t last_start = round_down_to_even(length - part);
  std::optional<Along> nearest;
  double least_misplaced = 0;
  const auto consider = [&](std::int64_t from) {
    const Span source{from, from == last_start ? length - from : part};
    for (const Span& target : places(mapping, source, length, viewport)) {
      const double misplaced = mapping.misplacement(source, target, shown);
      if (!nearest || misplaced < least_misplaced) {
        nearest = Along{source, target, overlap(shown, target)};
        least_misplaced = misplaced;
      }
    }
  };
  for (std::int64_t from = std::max<std::int64_t>(latest_start - leeway, 0);
       from <= std::min(latest_start, last_start); from += 2) {
    consider(from);
  }
  if (!nearest) consider(last_start);
  return nearest;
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
  const auto across = along(picture.width, {viewport.left, viewport.width}, canvas.width);
  const auto down =
      along(picture.height, {top_row(viewport, canvas), viewport.height}, canvas.height);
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

Span reached_rows(Span source, std::int64_t target_length, Span changed) {
  if (changed.length <= 0 || source.length <= 0 || target_length <= 0) return {};
  const double zoom = static_cast<double>(target_length) / static_cast<double>(source.length);
  const std::int64_t margin = filter_margin(zoom);
  const auto to_target = [&](std::int64_t row) {
    return static_cast<double>(row - source.from) * zoom;
  };
  const auto from = static_cast<std::int64_t>(std::floor(to_target(changed.from - margin)));
  const auto to =
      static_cast<std::int64_t>(std::ceil(to_target(changed.from + changed.length + margin)));
  return overlap({from, to - from}, {0, target_length});
}

Span reached_canvas_rows(PictureSize picture, const Viewport& viewport, Canvas canvas,
                         Span changed) {
  const Span rows = reached_rows({0, picture.height}, viewport.height, changed);
  if (rows.length <= 0) return {};
  return overlap({top_row(viewport, canvas) + rows.from, rows.length}, {0, canvas.height});
}

}  // namespace dorvik::app
