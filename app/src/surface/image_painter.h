// Draws pictures on the processor with libswscale, for a window that is painted into main memory.
// Main thread only.
//
// The picture is converted and scaled straight into an image of the canvas's size, which cairo then
// paints, so no rasteriser shades each pixel. It gives the GL painter's picture: BT.709 in either
// range, the same fit and the same bars.
#pragma once

#include <optional>
#include <vector>

#include <cairo.h>

#include "app/src/decode/decoder.h"
#include "app/src/surface/geometry.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace dorvik::app {

class ImagePainter {
 public:
  /// Makes this the picture to draw, which is kept to draw again at another size.
  Result<> upload(Picture picture);

  void forget_picture();

  /// The background, and on it the picture if there is one. Converts only what has changed since
  /// the last call: the page may ask for many paints between two pictures.
  void draw(cairo_t* canvas, Canvas size, const std::optional<VideoRect>& rect);

 private:
  /// What a scaler is made for.
  struct Scaling {
    PictureSize from;
    bool full_range = false;
    int width = 0;
    int height = 0;
    bool operator==(const Scaling&) const = default;
  };

  /// Rows with room past their end, which libswscale may write into.
  struct Image {
    Image() = default;
    Image(int width, int height, int scale);
    bool has_size(int width, int height) const;

    std::vector<std::uint8_t> bytes;
    Handle<cairo_surface_t, cairo_surface_destroy> surface;
  };

  void paint_picture(const Viewport& viewport);
  void convert_into(std::uint8_t* pixels, int stride, int width, int height);
  SwsContext* scaler_for(const Scaling& scaling);

  std::optional<Picture> picture_;
  /// Of the canvas's size, in device pixels.
  Image image_;
  /// The fit that the image's bars were painted for; none for the background alone.
  std::optional<std::optional<Viewport>> laid_out_;
  /// Whether the image shows the picture.
  bool is_current_ = false;
  Handle<SwsContext, sws_freeContext> scaler_;
  std::optional<Scaling> scaling_;
  /// For a picture that reaches past the canvas, which is converted whole and then cut.
  Image overhang_;
};

}  // namespace dorvik::app
