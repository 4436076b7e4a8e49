#include "app/src/surface/image_painter.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include "app/src/surface/picture_changes.h"
#include "base/src/log.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::surface");

/// As many as the host converts with: more gain little, and take cores from the decoder.
constexpr int kMostThreads = 4;

/// cairo's RGB24, in memory on a little-endian machine.
constexpr AVPixelFormat kImageFormat = AV_PIX_FMT_BGR0;

/// Flat colours come out of libswscale up to 2 levels darker than the BT.709 formula has them, 0.9
/// on average. One level of brightness, in its units, leaves them within 1 either way.
constexpr int kBrightening = 256;

/// libswscale writes rows in whole vectors, up to this many pixels past their end (6 were seen).
constexpr int kOverrun = 32;

void set_backdrop(cairo_t* painter) {
  cairo_set_source_rgb(painter, kBackdrop.red / 255.0, kBackdrop.green / 255.0,
                       kBackdrop.blue / 255.0);
}

/// Where the part shows on the canvas.
void add_shown(cairo_t* painter, const PicturePart& part) {
  cairo_rectangle(painter, static_cast<double>(part.shown_across.from),
                  static_cast<double>(part.shown_down.from),
                  static_cast<double>(part.shown_across.length),
                  static_cast<double>(part.shown_down.length));
}

/// The bars are the canvas but where the picture shows.
void paint_bars(cairo_t* painter, Canvas size, const std::optional<PicturePart>& part) {
  set_backdrop(painter);
  cairo_rectangle(painter, 0, 0, size.width, size.height);
  if (part) add_shown(painter, *part);
  cairo_set_fill_rule(painter, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(painter);
  cairo_set_fill_rule(painter, CAIRO_FILL_RULE_WINDING);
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

/// Only the target's `rows`, which come out as a whole conversion has them: each reads what it
/// needs of the whole source.
Result<> scale_rows(SwsContext* scaler, AVFrame& target, const AVFrame& source, Span rows) {
  const auto alignment = static_cast<std::int64_t>(sws_receive_slice_alignment(scaler));
  const std::int64_t from = rows.from / alignment * alignment;
  const std::int64_t to = std::min<std::int64_t>(
      (rows.from + rows.length + alignment - 1) / alignment * alignment, target.height);
  auto done = shared::av_check("sws_frame_start", sws_frame_start(scaler, &target, &source));
  if (done) done = shared::av_check("sws_send_slice", sws_send_slice(scaler, 0, source.height));
  if (done) {
    done = shared::av_check(
        "sws_receive_slice",
        sws_receive_slice(scaler, static_cast<unsigned>(from), static_cast<unsigned>(to - from)));
  }
  sws_frame_end(scaler);
  return done;
}

}  // namespace

void ImagePainter::Image::resize(int width, int height) {
  if (surface_ && cairo_image_surface_get_width(surface_.get()) == width &&
      cairo_image_surface_get_height(surface_.get()) == height) {
    return;
  }
  surface_.reset();
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width + kOverrun);
  const auto needed = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  // Room to grow by a quarter, and given back once it is four times what is needed. What is never
  // written to takes no memory.
  if (needed > capacity_ || needed < capacity_ / 4) {
    bytes_.reset();
    capacity_ = needed + needed / 4;
    bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
  }
  surface_.reset(
      cairo_image_surface_create_for_data(bytes_.get(), CAIRO_FORMAT_RGB24, width, height, stride));
}

void ImagePainter::Image::release() {
  surface_.reset();
  bytes_.reset();
  capacity_ = 0;
}

Result<> ImagePainter::upload(Picture picture, Span changed) {
  if (picture.layout != PixelLayout::I420) return fail("{} pictures are not drawn", picture.layout);
  const bool follows = picture_ && picture_->size() == picture.size() &&
                       picture_->is_full_range() == picture.is_full_range() &&
                       !std::exchange(conversion_failed_, false);
  if (follows) {
    out_of_date_ = joined(out_of_date_, changed);
  } else {
    converted_.reset();
  }
  picture_ = std::move(picture);
  return {};
}

void ImagePainter::forget_picture() {
  picture_.reset();
  converted_.reset();
  image_.release();
}

void ImagePainter::draw(cairo_t* canvas, Canvas size, const std::optional<VideoRect>& rect) {
  if (size.width <= 0 || size.height <= 0) return;
  std::optional<PicturePart> part;
  if (picture_) {
    part = visible_part(picture_->size(), fit_picture(picture_->size(), rect, size), size);
  }
  if (part && (part->shown_across.length <= 0 || part->shown_down.length <= 0)) part.reset();
  if (part) bring_up_to_date(*part);

  // In device pixels, each painted once.
  cairo_save(canvas);
  cairo_scale(canvas, 1.0 / size.scale, 1.0 / size.scale);
  cairo_set_operator(canvas, CAIRO_OPERATOR_SOURCE);
  paint_bars(canvas, size, part);
  if (part) {
    cairo_set_source_surface(canvas, image_.surface(), static_cast<double>(part->across.from),
                             static_cast<double>(part->down.from));
    add_shown(canvas, *part);
    cairo_fill(canvas);
  }
  cairo_restore(canvas);
}

void ImagePainter::bring_up_to_date(const PicturePart& part) {
  const Converted wanted{part.columns, part.rows, part.across.length, part.down.length};
  if (converted_ != wanted) {
    image_.resize(static_cast<int>(part.across.length), static_cast<int>(part.down.length));
    converted_ = wanted;
    convert(part, {0, part.down.length});
  } else if (const Span rows = reached_rows(part.rows, part.down.length, out_of_date_);
             rows.length > 0) {
    convert(part, rows);
  }
  out_of_date_ = {};
}

/// Shows the backdrop where the part cannot be converted, and converts it whole for the next
/// picture, so that it is tried once a picture.
void ImagePainter::convert(const PicturePart& part, Span image_rows) {
  cairo_surface_t* image = image_.surface();
  cairo_surface_flush(image);
  if (!convert_into(image, part, image_rows)) {
    conversion_failed_ = true;
    const Handle<cairo_t, cairo_destroy> painter(cairo_create(image));
    set_backdrop(painter.get());
    cairo_paint(painter.get());
  }
  cairo_surface_mark_dirty(image);
}

bool ImagePainter::convert_into(cairo_surface_t* image, const PicturePart& part, Span image_rows) {
  const Picture& picture = *picture_;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const PictureSize from{static_cast<std::uint32_t>(part.columns.length),
                         static_cast<std::uint32_t>(part.rows.length)};
  SwsContext* scaler = scaler_for({from, picture.is_full_range(), width, height});
  if (!scaler) return false;
  // The part alone, in the picture's own memory.
  const Handle<AVFrame, av_frame_free> source(av_frame_clone(picture.frame.get()));
  const Handle<AVFrame, av_frame_free> target(av_frame_alloc());
  if (!source || !target) return false;
  const auto before_and_after = [](Span span, int whole) {
    return std::pair{static_cast<std::size_t>(span.from),
                     static_cast<std::size_t>(whole - span.from - span.length)};
  };
  std::tie(source->crop_left, source->crop_right) =
      before_and_after(part.columns, picture.frame->width);
  std::tie(source->crop_top, source->crop_bottom) =
      before_and_after(part.rows, picture.frame->height);
  const auto cropped = shared::av_check(
      "av_frame_apply_cropping", av_frame_apply_cropping(source.get(), AV_FRAME_CROP_UNALIGNED));
  if (!cropped) {
    kLog.warn("no picture: {}", cropped.error());
    return false;
  }
  lend(*target, cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image), width,
       height);
  const auto scaled = scale_rows(scaler, *target, *source, image_rows);
  if (!scaled) kLog.warn("no picture: {}", scaled.error());
  return scaled.has_value();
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
