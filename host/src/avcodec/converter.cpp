#include "host/src/avcodec/converter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "host/src/avcodec/threads.h"

namespace dorvik::host {
namespace {

using shared::av_check;

/// A quarter of a 1920 by 1080 screen: four threads for that, none waking for a small part. More
/// than eight gain little, and take cores from the X server and the programs on the screen.
constexpr ThreadShare kConversionThreads{.pixels_per_thread = 1920 * 1080 / 4, .most = 8};
/// Target pixels around a part that the scaler's filters may read into, with room to spare: the
/// bilinear filter reaches a source pixel or two per scaled-down pixel, and twice that for chroma.
constexpr std::uint32_t kFilterReach = 16;
/// The fewest threads that convert rows of a picture in their place.
constexpr int kLeastRowThreads = 2;
/// Parts that would convert more than this share of the picture are converted whole.
constexpr std::uint64_t kPartShare = 2;

bool set_up_scaler(SwsContext* scaler, PixelSize source, PixelSize target, int threads) {
  const std::pair<const char*, std::int64_t> options[] = {
      {"srcw", source.width},      {"srch", source.height}, {"src_format", AV_PIX_FMT_BGR0},
      {"dstw", target.width},      {"dsth", target.height}, {"dst_format", AV_PIX_FMT_NV12},
      {"sws_flags", SWS_BILINEAR}, {"threads", threads}};
  for (const auto& [name, value] : options) {
    if (av_opt_set_int(scaler, name, value, 0) < 0) return false;
  }
  if (sws_init_context(scaler, nullptr, nullptr) < 0) return false;

  constexpr int kUnchanged = 1 << 16;
  sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_DEFAULT), /*srcRange=*/1,
                           sws_getCoefficients(SWS_CS_ITU709), /*dstRange=*/0, /*brightness=*/0,
                           /*contrast=*/kUnchanged, /*saturation=*/kUnchanged);
  return true;
}

/// On more threads for a larger source, unless told how many.
Handle<SwsContext, sws_freeContext> open_scaler(PixelSize source, PixelSize target,
                                                std::optional<int> threads = std::nullopt) {
  Handle<SwsContext, sws_freeContext> scaler(sws_alloc_context());
  if (scaler && !set_up_scaler(scaler.get(), source, target,
                               threads.value_or(threads_for(source, kConversionThreads)))) {
    scaler.reset();
  }
  return scaler;
}

/// Where parts of a side of `source` pixels scaled to `target` start, if anywhere: the scaler's
/// steps must be whole in its fixed point, and parts must start on even pixels on both sides, as
/// chroma comes in pairs.
std::optional<ScaleGrid> grid(std::uint32_t source, std::uint32_t target) {
  constexpr std::uint64_t kFixedPointOne = 1 << 16;
  if (target == 0 || source * kFixedPointOne % target != 0) return std::nullopt;
  const std::uint32_t common = std::gcd(source, target);
  std::uint32_t target_step = std::lcm(target / common, 2U);
  std::uint32_t source_step = target_step / (target / common) * (source / common);
  if (source_step % 2 != 0) {
    target_step *= 2;
    source_step *= 2;
  }
  // Beyond this a part would be most of the picture anyway.
  if (target_step > target / 8) return std::nullopt;
  return ScaleGrid{.source_step = source_step, .target_step = target_step};
}

/// From `first` to `last`, widened by `reach` and then out to the grid, within `side`.
std::pair<std::uint32_t, std::uint32_t> widen(std::uint32_t first, std::uint32_t last,
                                              std::uint32_t reach, std::uint32_t step,
                                              std::uint32_t side) {
  const std::uint32_t start = first > reach ? (first - reach) / step * step : 0;
  const std::uint32_t end = std::min((last + reach + step - 1) / step * step, side);
  return {start, end};
}

void describe(AVFrame& frame, AVPixelFormat format, PixelSize size) {
  frame.format = format;
  frame.width = static_cast<int>(size.width);
  frame.height = static_cast<int>(size.height);
}

/// That part of the picture as a frame that borrows its rows, without a copy.
void borrow(AVFrame& borrowed, const BgrxPicture& picture, PixelRect part) {
  const std::size_t offset = part.y * picture.stride + part.x * BgrxPicture::kPixelBytes;
  describe(borrowed, AV_PIX_FMT_BGR0, {part.width, part.height});
  borrowed.data[0] = const_cast<std::uint8_t*>(picture.bytes.data() + offset);
  borrowed.linesize[0] = static_cast<int>(picture.stride);
  // libswscale copies a frame that has no counted buffer, so it gets one that only borrows. The
  // conversion reads a little past a part's last pixel, which the padding covers at the end.
  if (picture.bytes.size() >= picture.stride * picture.size.height + BgrxPicture::kPadding) {
    const auto free_nothing = [](void*, std::uint8_t*) {};
    borrowed.buf[0] = av_buffer_create(borrowed.data[0], picture.bytes.size() - offset,
                                       free_nothing, nullptr, AV_BUFFER_FLAG_READONLY);
  }
}

/// Converts that part of the picture.
Result<> scale(SwsContext* scaler, AVFrame& borrowed, const BgrxPicture& picture, PixelRect part,
               AVFrame& target) {
  borrow(borrowed, picture, part);
  const auto scaled = av_check("sws_scale_frame", sws_scale_frame(scaler, &target, &borrowed));
  av_frame_unref(&borrowed);
  return scaled;
}

/// From the first to the last.
using Rows = std::pair<std::uint32_t, std::uint32_t>;

/// In order, each row once.
std::vector<Rows> merged(std::vector<Rows> rows) {
  std::ranges::sort(rows);
  std::vector<Rows> bands;
  for (const auto& [first, last] : rows) {
    if (first >= last) continue;
    if (!bands.empty() && first <= bands.back().second) {
      bands.back().second = std::max(last, bands.back().second);
    } else {
      bands.emplace_back(first, last);
    }
  }
  return bands;
}

/// Converts only these rows of the target from the whole picture: each comes out as it does when
/// the scaler's threads share the whole picture out.
Result<> scale_rows(SwsContext* scaler, AVFrame& borrowed, const BgrxPicture& picture,
                    std::span<const Rows> rows, AVFrame& target) {
  borrow(borrowed, picture, {0, 0, picture.size.width, picture.size.height});
  auto scaled = av_check("sws_frame_start", sws_frame_start(scaler, &target, &borrowed));
  if (scaled) {
    scaled = av_check("sws_send_slice", sws_send_slice(scaler, 0, picture.size.height));
  }
  for (const auto& [first, last] : rows) {
    if (!scaled) break;
    scaled = av_check("sws_receive_slice", sws_receive_slice(scaler, first, last - first));
  }
  sws_frame_end(scaler);
  av_frame_unref(&borrowed);
  return scaled;
}

/// The rows and columns of `part` from a frame that starts at `from_corner`.
void copy_part(const AVFrame& from, PixelRect from_corner, AVFrame& to, PixelRect part) {
  const std::uint32_t left = part.x - from_corner.x;
  const std::uint32_t top = part.y - from_corner.y;
  for (std::uint32_t row = 0; row < part.height; ++row) {
    std::memcpy(to.data[0] + (part.y + row) * to.linesize[0] + part.x,
                from.data[0] + (top + row) * from.linesize[0] + left, part.width);
  }
  // Each chroma row serves two luma rows, and holds its two values side by side.
  for (std::uint32_t row = 0; row < part.height / 2; ++row) {
    std::memcpy(to.data[1] + (part.y / 2 + row) * to.linesize[1] + part.x,
                from.data[1] + (top / 2 + row) * from.linesize[1] + left, part.width);
  }
}

}  // namespace

Result<Nv12Converter> Nv12Converter::open(PixelSize source, PixelSize target) {
  Nv12Converter converter;
  converter.source_size_ = source;
  converter.target_size_ = target;
  converter.columns_ = grid(source.width, target.width);
  converter.rows_ = grid(source.height, target.height);
  converter.scaler_ = open_scaler(source, target);
  if (!converter.scaler_) return fail("no BGRX to NV12 converter");

  converter.source_.reset(av_frame_alloc());
  if (!converter.source_) return fail("no frame or packet");
  auto frame = make_frame(target);
  if (!frame) return fail(frame);
  converter.target_ = std::move(*frame);
  return converter;
}

Result<shared::AvFrame> Nv12Converter::make_frame(PixelSize target) {
  shared::AvFrame frame(av_frame_alloc());
  if (!frame) return fail("no frame or packet");
  describe(*frame, AV_PIX_FMT_NV12, target);
  const auto allocated = av_check("av_frame_get_buffer", av_frame_get_buffer(frame.get(), 0));
  if (!allocated) return fail(allocated);
  return frame;
}

Result<AVFrame*> Nv12Converter::convert(const BgrxPicture& picture) {
  if (auto converted = convert_into(picture, *target_); !converted) return fail(converted);
  return target_.get();
}

Result<> Nv12Converter::convert_into(const BgrxPicture& picture, AVFrame& frame) {
  const auto writable = av_check("av_frame_make_writable", av_frame_make_writable(&frame));
  if (!writable) return fail(writable);
  return scale(scaler_.get(), *source_, picture, {0, 0, picture.size.width, picture.size.height},
               frame);
}

Result<> Nv12Converter::convert_changes(const BgrxPicture& picture,
                                        std::span<const PixelRect> changed, AVFrame& frame) {
  if (!columns_ || !rows_) return convert_rows(picture, changed, frame);
  // What each change alters, and the larger part to convert so that its filters see all they
  // read; only the first is kept.
  std::vector<std::pair<PixelRect, PixelRect>> parts;
  std::uint64_t area = 0;
  const auto side = [](std::uint32_t first, std::uint32_t last, const ScaleGrid& grid,
                       std::uint32_t source, std::uint32_t target) {
    const std::uint32_t step = grid.target_step;
    const auto [start, end] =
        widen(static_cast<std::uint32_t>(std::uint64_t{first} * target / source),
              static_cast<std::uint32_t>((std::uint64_t{last} * target + source - 1) / source),
              kFilterReach, step, target);
    const auto [outer_start, outer_end] = widen(start, end, kFilterReach, step, target);
    return std::array{start, end, outer_start, outer_end};
  };
  for (const PixelRect& change : changed) {
    const auto x =
        side(change.x, change.right(), *columns_, source_size_.width, target_size_.width);
    const auto y =
        side(change.y, change.bottom(), *rows_, source_size_.height, target_size_.height);
    const PixelRect outer{x[2], y[2], x[3] - x[2], y[3] - y[2]};
    parts.emplace_back(PixelRect{x[0], y[0], x[1] - x[0], y[1] - y[0]}, outer);
    area += outer.area();
  }
  if (area > std::uint64_t{target_size_.width} * target_size_.height / kPartShare) {
    return convert_into(picture, frame);
  }

  const auto writable = av_check("av_frame_make_writable", av_frame_make_writable(&frame));
  if (!writable) return fail(writable);
  for (const auto& [part, outer] : parts) {
    if (part.area() == 0) continue;
    auto scaler = part_scaler({outer.width, outer.height});
    if (!scaler) return fail(scaler);
    const PixelRect source_part{outer.x / columns_->target_step * columns_->source_step,
                                outer.y / rows_->target_step * rows_->source_step,
                                outer.width / columns_->target_step * columns_->source_step,
                                outer.height / rows_->target_step * rows_->source_step};
    const auto scaled =
        scale((*scaler)->scaler.get(), *source_, picture, source_part, *(*scaler)->frame);
    if (!scaled) return fail(scaled);
    copy_part(*(*scaler)->frame, outer, frame, part);
  }
  return {};
}

Result<> Nv12Converter::convert_rows(const BgrxPicture& picture, std::span<const PixelRect> changed,
                                     AVFrame& frame) {
  const std::uint32_t align = sws_receive_slice_alignment(scaler_.get());
  const std::uint32_t height = target_size_.height;
  if (align == 0 || height % align != 0) return convert_into(picture, frame);
  std::vector<Rows> rows;
  for (const PixelRect& change : changed) {
    rows.push_back(
        widen(static_cast<std::uint32_t>(std::uint64_t{change.y} * height / source_size_.height),
              static_cast<std::uint32_t>(
                  (std::uint64_t{change.bottom()} * height + source_size_.height - 1) /
                  source_size_.height),
              kFilterReach, align, height));
  }
  const auto bands = merged(std::move(rows));
  const std::uint64_t band_rows = std::accumulate(
      bands.begin(), bands.end(), std::uint64_t{0},
      [](std::uint64_t sum, const Rows& band) { return sum + band.second - band.first; });
  if (band_rows > height / kPartShare) return convert_into(picture, frame);

  // A few rows wake two threads, more those of a whole conversion. libswscale 6.7 puts rows that
  // a scaler without threads is asked for in the wrong place; its threads put them right.
  SwsContext* scaler = scaler_.get();
  const std::uint64_t source_pixels =
      band_rows * source_size_.width * source_size_.height / target_size_.height;
  if (source_pixels <= kConversionThreads.pixels_per_thread ||
      threads_for(source_size_, kConversionThreads) < kLeastRowThreads) {
    if (!row_scaler_) row_scaler_ = open_scaler(source_size_, target_size_, kLeastRowThreads);
    if (!row_scaler_) return fail("no BGRX to NV12 converter");
    scaler = row_scaler_.get();
  }
  const auto writable = av_check("av_frame_make_writable", av_frame_make_writable(&frame));
  if (!writable) return fail(writable);
  return scale_rows(scaler, *source_, picture, bands, frame);
}

Result<Nv12Converter::PartScaler*> Nv12Converter::part_scaler(PixelSize target) {
  constexpr std::size_t kMostKept = 8;
  const auto found = std::ranges::find(part_scalers_, target, &PartScaler::target);
  if (found != part_scalers_.end()) {
    part_scalers_.splice(part_scalers_.begin(), part_scalers_, found);
    return &part_scalers_.front();
  }
  const PixelSize source{target.width / columns_->target_step * columns_->source_step,
                         target.height / rows_->target_step * rows_->source_step};
  auto scaler = open_scaler(source, target);
  if (!scaler) return fail("no BGRX to NV12 converter");
  auto frame = make_frame(target);
  if (!frame) return fail(frame);
  part_scalers_.push_front({target, std::move(scaler), std::move(*frame)});
  if (part_scalers_.size() > kMostKept) part_scalers_.pop_back();
  return &part_scalers_.front();
}

}  // namespace dorvik::host
