#include "app/src/decode/decoder.h"

#include <algorithm>
#include <utility>

#include "base/src/log.h"
#include "host/src/shared/annexb.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::decode");

/// The most that any level of H.264 allows. A few bytes of a stream could otherwise have the
/// decoder set gigabytes aside for its reference pictures.
constexpr std::int64_t kMostPixels = 8192 * 4352;
/// The largest texture of most GPUs. The surface never recovers from an upload that has failed.
constexpr int kLongestSide = 16384;

Result<PixelLayout> layout_of(const AVFrame& frame) {
  switch (frame.format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      return PixelLayout::I420;
    case AV_PIX_FMT_NV12:
      return PixelLayout::Nv12;
    default:
      return fail("decoded into {}, not I420 or NV12", frame.format);
  }
}

}  // namespace

std::string_view to_text(PixelLayout layout) {
  return layout == PixelLayout::I420 ? "I420" : "Nv12";
}

PictureSize Picture::size() const {
  return {static_cast<std::uint32_t>(frame->width), static_cast<std::uint32_t>(frame->height)};
}

bool Picture::is_full_range() const {
  return frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
}

Result<H264Decoder> H264Decoder::open(const char* name) {
  auto made = shared::make_codec_context(avcodec_find_decoder_by_name, name);
  if (!made) return fail(made);
  shared::AvCodecContext context = std::move(*made);
  context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Threads that work on whole frames would each hold one back.
  context->thread_type = FF_THREAD_SLICE;
  context->thread_count = 0;
  context->max_pixels = kMostPixels;
  const auto opened =
      shared::av_check("avcodec_open2", avcodec_open2(context.get(), nullptr, nullptr));
  if (!opened) return fail(opened);

  shared::AvPacket packet(av_packet_alloc());
  if (!packet) return fail("no packet");
  kLog.info("H.264 decoder", field("name", name));
  return H264Decoder(std::move(context), std::move(packet));
}

H264Decoder::H264Decoder(shared::AvCodecContext context, shared::AvPacket packet)
    : context_(std::move(context)), packet_(std::move(packet)) {}

Result<std::optional<Picture>> H264Decoder::decode_access_unit(ByteView unit) {
  if (!shared::begins_with_start_code(unit)) {
    return fail("not an Annex B access unit (no start code)");
  }
  started_ = started_ || shared::has_sps_and_pps(unit);
  if (!started_) return std::nullopt;

  const std::int64_t pts = next_pts_++;
  if (const auto sent = send(unit, pts); !sent) return fail(sent);
  return drain(pts);
}

Result<> H264Decoder::send(ByteView unit, std::int64_t pts) {
  // Since the packet owns no buffer, libavcodec only reads it, and adds the padding it needs.
  packet_->data = const_cast<std::uint8_t*>(unit.data());
  packet_->size = static_cast<int>(unit.size());
  packet_->pts = pts;
  const int code = avcodec_send_packet(context_.get(), packet_.get());
  av_packet_unref(packet_.get());
  return shared::av_check("avcodec_send_packet", code);
}

Result<std::optional<Picture>> H264Decoder::drain(std::int64_t pts) {
  std::optional<Picture> newest;
  while (true) {
    shared::AvFrame frame(av_frame_alloc());
    if (!frame || avcodec_receive_frame(context_.get(), frame.get()) < 0) return newest;
    const auto layout = layout_of(*frame);
    if (!layout) return fail(layout);
    if (std::max(frame->width, frame->height) > kLongestSide) {
      return fail("{}x{} is too large to draw", frame->width, frame->height);
    }

    const std::int64_t lag = frame->pts == AV_NOPTS_VALUE ? lag_ : pts - frame->pts;
    if (std::exchange(lag_, lag) != lag) {
      kLog.info("the decoder holds pictures back", field("frames", lag));
    }
    newest = Picture{std::move(frame), *layout};
  }
}

}  // namespace dorvik::app
