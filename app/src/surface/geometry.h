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

/// The viewport's first row, counted from the top of the canvas as everything but GL counts.
inline std::int64_t top_row(const Viewport& viewport, Canvas canvas) {
  return std::int64_t{canvas.height} - viewport.bottom - viewport.height;
}

/// As large as fits `rect`, or else the canvas, with its shape kept, and centred.
Viewport fit_picture(PictureSize picture, const std::optional<VideoRect>& rect, Canvas canvas);

/// A run of pixels along one side: of the picture, or of the canvas from its top left.
struct Span {
  std::int64_t from = 0;
  std::int64_t length = 0;
  bool operator==(const Span&) const = default;
};

/// The part of a picture to convert when it is fitted into a viewport that may reach past the
/// canvas, and where the converted part goes. Its first row and column are even, so that the
/// half-sized chroma planes start at a whole sample.
struct PicturePart {
  /// Of the picture, with a few more around what shows, for the filters.
  Span columns;
  Span rows;
  /// The size and place of the converted part on the canvas.
  Span across;
  Span down;
  /// What of it shows: within the canvas and the viewport.
  Span shown_across;
  Span shown_down;
};

/// The whole picture where it fits. Zoomed in, about as much as fills the canvas, and of the same
/// size wherever it is moved, so that panning needs no other scaler. None when nothing shows, or
/// when even that part would be many times the canvas's size: a picture of a few pixels, or a
/// viewport that makes no sense.
std::optional<PicturePart> visible_part(PictureSize picture, const Viewport& viewport,
                                        Canvas canvas);

/// The rows of an image scaled from the `source` rows of a picture into `target_length` rows that
/// a change in the picture's `changed` rows reaches, with the filters' reach around them; empty
/// where it reaches none.
Span reached_rows(Span source, std::int64_t target_length, Span changed);

/// The canvas's rows, from its top, that a change in the `changed` rows of a picture fitted into
/// `viewport` reaches, with the filters' reach around them; empty where none of them shows.
Span reached_canvas_rows(PictureSize picture, const Viewport& viewport, Canvas canvas,
                         Span changed);

}  // namespace dorvik::app
