#include "app/src/surface/image_painter.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include "base/src/log.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::surface");

/// As many as the host converts with: more gain little, and take cores from the decoder.
constexpr int kMostThreads = 4;

/// A picture that reaches past the canvas is converted whole first, unless it is this many times
/// larger: GL would show a small piece of it, which no page asks for.
constexpr double kLargestOverhang = 4;

/// cairo's RGB24, in memory on a little-endian machine.
constexpr AVPixelFormat kImageFormat = AV_PIX_FMT_BGR0;

/// Flat colours come out of libswscale up to 2 levels darker than the BT.709 formula has them, 0.9
/// on average. One level of brightness, in its units, leaves them within 1 either way.
constexpr int kBrightening = 256;

/// libswscale writes rows in whole vectors, up to this many pixels past their end (6 were seen).
constexpr int kOverrun = 32;

/// In device pixels from the top left.
void fill_background(cairo_surface_t* image, std::optional<cairo_rectangle_int_t> area = {}) {
  const Handle<cairo_t, cairo_destroy> painter(cairo_create(image));
  cairo_identity_matrix(painter.get());
  double scale = 1;
  cairo_surface_get_device_scale(image, &scale, &scale);
  cairo_scale(painter.get(), 1 / scale, 1 / scale);
  cairo_set_source_rgb(painter.get(), kBackdrop.red / 255.0, kBackdrop.green / 255.0,
                       kBackdrop.blue / 255.0);
  cairo_set_operator(painter.get(), CAIRO_OPERATOR_SOURCE);
  if (area) cairo_rectangle(painter.get(), area->x, area->y, area->width, area->height);
  (area ? cairo_fill : cairo_paint)(painter.get());
}

Handle<SwsContext, sws_freeContext> make_scaler(PictureSize from, bool full_range, int width,
                                                int height) {
  Handle<SwsContext, sws_freeContext> scaler(sws_alloc_context());
  if (!scaler) return scaler;
  // YUVJ420P has the same planes; the range is set below.
  const std::pair<const char*, std::int64_t> options[] = {
      {"srcw", from.width},
      {"srch", from.height},
      {"src_format", AV_PIX_FMT_YUV420P},
      {"dstw", width},
      {"dsth", height},
      {"dst_format", kImageFormat},
      {"sws_flags", SWS_BILINEAR},
      {"threads", std::min(av_cpu_count(), kMostThreads)}};
  for (const auto& [name, value] : options) {
    if (av_opt_set_int(scaler.get(), name, value, 0) < 0) return nullptr;
  }
  if (sws_init_context(scaler.get(), nullptr, nullptr) < 0) return nullptr;
  constexpr int kUnchanged = 1 << 16;
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(scaler.get(), bt709, full_range, bt709, /*dstRange=*/1, kBrightening,
                           /*contrast=*/kUnchanged, /*saturation=*/kUnchanged);
  return scaler;
}

/// A frame that writes into memory that it does not own.
void lend(AVFrame& frame, std::uint8_t* pixels, int stride, int width, int height) {
  frame.format = kImageFormat;
  frame.width = width;
  frame.height = height;
  frame.data[0] = pixels;
  frame.linesize[0] = stride;
  const auto free_nothing = [](void*, std::uint8_t*) {};
  frame.buf[0] =
      av_buffer_create(pixels, static_cast<std::size_t>(stride) * height, free_nothing, nullptr, 0);
}

}  // namespace

ImagePainter::Image::Image(int width, int height, int scale)
    : bytes(static_cast<std::size_t>(
                cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width + kOverrun)) *
            height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width + kOverrun);
  surface.reset(
      cairo_image_surface_create_for_data(bytes.data(), CAIRO_FORMAT_RGB24, width, height, stride));
  cairo_surface_set_device_scale(surface.get(), scale, scale);
}

bool ImagePainter::Image::has_size(int width, int height) const {
  return surface && cairo_image_surface_get_width(surface.get()) == width &&
         cairo_image_surface_get_height(surface.get()) == height;
}

Result<> ImagePainter::upload(Picture picture) {
  if (picture.layout != PixelLayout::I420) return fail("{} pictures are not drawn", picture.layout);
  picture_ = std::move(picture);
  is_current_ = false;
  return {};
}

void ImagePainter::forget_picture() {
  picture_.reset();
  is_current_ = false;
}

void ImagePainter::draw(cairo_t* canvas, Canvas size, const std::optional<VideoRect>& rect) {
  if (size.width <= 0 || size.height <= 0) return;
  if (!image_.has_size(size.width, size.height)) {
    image_ = Image(size.width, size.height, size.scale);
    laid_out_.reset();
  }
  std::optional<Viewport> viewport;
  if (picture_) viewport = fit_picture(picture_->size(), rect, size);
  // The bars stay as they are while the fit does.
  if (!laid_out_ || *laid_out_ != viewport) {
    fill_background(image_.surface.get());
    laid_out_ = viewport;
    is_current_ = false;
  }
  if (!std::exchange(is_current_, true) && viewport) paint_picture(*viewport);

  cairo_set_source_surface(canvas, image_.surface.get(), 0, 0);
  cairo_paint(canvas);
}

void ImagePainter::paint_picture(const Viewport& viewport) {
  if (viewport.width <= 0 || viewport.height <= 0) return;
  cairo_surface_t* image = image_.surface.get();
  const std::int64_t width = cairo_image_surface_get_width(image);
  const std::int64_t height = cairo_image_surface_get_height(image);
  const std::int64_t left = viewport.left;
  // GL counts rows from the bottom.
  const std::int64_t top = height - viewport.bottom - viewport.height;
  const int stride = cairo_image_surface_get_stride(image);
  cairo_surface_flush(image);
  if (left >= 0 && top >= 0 && left + viewport.width <= width && top + viewport.height <= height) {
    convert_into(cairo_image_surface_get_data(image) + top * stride + left * 4, stride,
                 viewport.width, viewport.height);
    cairo_surface_mark_dirty(image);
    const std::int64_t right = left + viewport.width;
    const auto overrun = static_cast<int>(std::min<std::int64_t>(kOverrun, width - right));
    if (overrun > 0) {
      fill_background(image, cairo_rectangle_int_t{static_cast<int>(right), static_cast<int>(top),
                                                   overrun, viewport.height});
    }
    return;
  }

  const double area = static_cast<double>(viewport.width) * viewport.height;
  if (area > kLargestOverhang * static_cast<double>(width * height)) return;
  if (!overhang_.has_size(viewport.width, viewport.height)) {
    overhang_ = Image(viewport.width, viewport.height, 1);
  }
  cairo_surface_t* overhang = overhang_.surface.get();
  cairo_surface_flush(overhang);
  convert_into(cairo_image_surface_get_data(overhang), cairo_image_surface_get_stride(overhang),
               viewport.width, viewport.height);
  cairo_surface_mark_dirty(overhang);
  // Pixel for pixel, in device pixels.
  const Handle<cairo_t, cairo_destroy> painter(cairo_create(image));
  cairo_identity_matrix(painter.get());
  double scale = 1;
  cairo_surface_get_device_scale(image, &scale, &scale);
  cairo_scale(painter.get(), 1 / scale, 1 / scale);
  cairo_set_source_surface(painter.get(), overhang, static_cast<double>(left),
                           static_cast<double>(top));
  cairo_paint(painter.get());
}

void ImagePainter::convert_into(std::uint8_t* pixels, int stride, int width, int height) {
  const Picture& picture = *picture_;
  SwsContext* scaler = scaler_for({picture.size(), picture.is_full_range(), width, height});
  if (!scaler) return;
  const Handle<AVFrame, av_frame_free> target(av_frame_alloc());
  if (!target) return;
  lend(*target, pixels, stride, width, height);
  const auto scaled = shared::av_check("sws_scale_frame",
                                       sws_scale_frame(scaler, target.get(), picture.frame.get()));
  if (!scaled) kLog.warn("no picture: {}", scaled.error());
}

/// Tries once for each scaling, so that one that cannot be made is not logged at every picture.
SwsContext* ImagePainter::scaler_for(const Scaling& scaling) {
  if (scaling == scaling_) return scaler_.get();
  scaler_ = make_scaler(scaling.from, scaling.full_range, scaling.width, scaling.height);
  scaling_ = scaling;
  if (!scaler_) {
    kLog.warn("no picture: no scaler from {}x{} to {}x{}", scaling.from.width, scaling.from.height,
              scaling.width, scaling.height);
  }
  return scaler_.get();
}

}  // namespace dorvik::app
