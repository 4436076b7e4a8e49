// Draws pictures on the processor with libswscale, for a window that is painted into main memory.
// Main thread only.
//
// The part of the picture that shows is converted and scaled straight into an image of its size
// on the canvas, which cairo then copies there, so no rasteriser shades each pixel. It gives the GL
// painter's picture: BT.709 in either range, the same fit and the same bars.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <cairo.h>

#include "app/src/decode/decoder.h"
#include "app/src/surface/geometry.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace dorvik::app {

class ImagePainter {
 public:
  /// Makes this the picture to draw, which is kept to draw again at another size. It differs from
  /// the picture before only in the `changed` rows, so only those are converted again.
  Result<> upload(Picture picture, Span changed);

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

  /// Rows with room past their end, which libswscale may write into. Its memory outlasts its
  /// sizes, so that a window dragged larger or smaller does not allocate it at every step.
  class Image {
   public:
    /// Of that size, showing nothing in particular.
    void resize(int width, int height);
    void release();
    cairo_surface_t* surface() const { return surface_.get(); }

   private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
    Handle<cairo_surface_t, cairo_surface_destroy> surface_;
  };

  /// What the image holds of the picture.
  struct Converted {
    Span columns;
    Span rows;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Converted&) const = default;
  };

  /// The part to draw, converted whole where the image holds another, else in the rows that are
  /// out of date.
  void bring_up_to_date(const PicturePart& part);
  void convert(const PicturePart& part, Span image_rows);
  /// Logs why it could not, and then gives false.
  bool convert_into(cairo_surface_t* image, const PicturePart& part, Span image_rows);
  SwsContext* scaler_for(const Scaling& scaling);

  std::optional<Picture> picture_;
  Image image_;
  /// None when the image holds nothing of the picture that is to be drawn.
  std::optional<Converted> converted_;
  /// The picture's rows that the image still holds from a picture before.
  Span out_of_date_;
  bool conversion_failed_ = false;
  Handle<SwsContext, sws_freeContext> scaler_;
  std::optional<Scaling> scaling_;
};

}  // namespace dorvik::app
