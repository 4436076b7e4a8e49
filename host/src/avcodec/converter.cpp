#include "host/src/avcodec/converter.h"

#include <algorithm>
#include <utility>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

namespace dorvik::host {
namespace {

using shared::av_check;

/// More gain little, and take cores from the X server and the programs on the screen.
constexpr int kMostThreads = 4;

bool set_up_scaler(SwsContext* scaler, PixelSize source, PixelSize target) {
  const std::pair<const char*, std::int64_t> options[] = {
      {"srcw", source.width},          {"srch", source.height},
      {"src_format", AV_PIX_FMT_BGR0}, {"dstw", target.width},
      {"dsth", target.height},         {"dst_format", AV_PIX_FMT_NV12},
      {"sws_flags", SWS_BILINEAR},     {"threads", std::min(av_cpu_count(), kMostThreads)}};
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

void describe(AVFrame& frame, AVPixelFormat format, PixelSize size) {
  frame.format = format;
  frame.width = static_cast<int>(size.width);
  frame.height = static_cast<int>(size.height);
}

}  // namespace

Result<Nv12Converter> Nv12Converter::open(PixelSize source, PixelSize target) {
  Nv12Converter converter;
  converter.scaler_.reset(sws_alloc_context());
  if (!converter.scaler_ || !set_up_scaler(converter.scaler_.get(), source, target)) {
    return fail("no BGRX to NV12 converter");
  }

  converter.source_.reset(av_frame_alloc());
  converter.target_.reset(av_frame_alloc());
  if (!converter.source_ || !converter.target_) return fail("no frame or packet");
  describe(*converter.target_, AV_PIX_FMT_NV12, target);
  const auto allocated =
      av_check("av_frame_get_buffer", av_frame_get_buffer(converter.target_.get(), 0));
  if (!allocated) return fail(allocated);
  return converter;
}

Result<AVFrame*> Nv12Converter::convert(const BgrxPicture& picture) {
  const auto writable = av_check("av_frame_make_writable", av_frame_make_writable(target_.get()));
  if (!writable) return fail(writable);

  const Handle<AVFrame, av_frame_unref> source(source_.get());
  describe(*source, AV_PIX_FMT_BGR0, picture.size);
  source->data[0] = const_cast<std::uint8_t*>(picture.bytes.data());
  source->linesize[0] = static_cast<int>(picture.stride);
  if (picture.bytes.size() >= picture.stride * picture.size.height + BgrxPicture::kPadding) {
    // libswscale copies a frame that has no counted buffer, so it gets one that only borrows.
    const auto free_nothing = [](void*, std::uint8_t*) {};
    source->buf[0] = av_buffer_create(source->data[0], picture.bytes.size(), free_nothing, nullptr,
                                      AV_BUFFER_FLAG_READONLY);
  }

  const auto scaled =
      av_check("sws_scale_frame", sws_scale_frame(scaler_.get(), target_.get(), source.get()));
  if (!scaled) return fail(scaled);
  return target_.get();
}

}  // namespace dorvik::host
