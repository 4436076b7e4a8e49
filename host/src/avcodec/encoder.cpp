#include "host/src/avcodec/encoder.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include "base/src/log.h"
#include "host/src/avcodec/threads.h"
#include "host/src/shared/annexb.h"

namespace dorvik::host {
namespace {

using shared::av_check;
using AvBuffer = Handle<AVBufferRef, av_buffer_unref>;

const Logger kLog("dorvik_host::avcodec");

/// x264 would cut every picture into a slice for each core, and wake a thread for each slice and
/// for each part of its look at the picture, however little of it changed; the wake-ups grow
/// faster than the threads. Twelve slices of a 1920 by 1080 picture encode a still one with a
/// sixth fewer cycles than fifteen and with fewer wake-ups, and a moving one as fast; the viewer
/// decodes the slices side by side, so fewer would slow that. A smaller picture gets fewer.
constexpr ThreadShare kX264Threads{.pixels_per_thread = 1920 * 1080 / 12, .most = 12};

std::vector<std::pair<const char*, const char*>> private_options(EncoderKind kind) {
  switch (kind) {
    case EncoderKind::Nvenc:
      return {{"preset", "p4"},     {"tune", "ll"},      {"rc", "vbr"},      {"delay", "0"},
              {"zerolatency", "1"}, {"forced-idr", "1"}, {"profile", "high"}};
    case EncoderKind::Vaapi:
      return {{"rc_mode", "VBR"}, {"async_depth", "1"}, {"profile", "high"}};
    case EncoderKind::X264:
      return {{"preset", "superfast"},
              {"tune", "zerolatency"},
              {"forced-idr", "1"},
              {"profile", "high"}};
  }
  std::unreachable();
}

void set_bit_rate(AVCodecContext& context, EncoderKind kind, std::uint32_t bit_rate) {
  context.bit_rate = bit_rate;
  if (kind == EncoderKind::Vaapi) return;
  context.rc_max_rate = bit_rate;
  context.rc_buffer_size = static_cast<int>(2 * bit_rate);
}

void describe_stream(AVCodecContext& context, EncoderKind kind, const EncoderSettings& settings) {
  context.width = static_cast<int>(settings.encoded.width);
  context.height = static_cast<int>(settings.encoded.height);
  context.time_base = {1, kNominalFrameRate};
  context.framerate = {kNominalFrameRate, 1};
  set_bit_rate(context, kind, settings.bit_rate);
  context.flags |= AV_CODEC_FLAG_LOW_DELAY;
  context.gop_size = 2 * kNominalFrameRate;
  context.max_b_frames = 0;
  context.color_primaries = AVCOL_PRI_BT709;
  context.color_trc = AVCOL_TRC_BT709;
  context.colorspace = AVCOL_SPC_BT709;
  context.color_range = AVCOL_RANGE_MPEG;
  context.pix_fmt = kind == EncoderKind::Vaapi ? AV_PIX_FMT_VAAPI : AV_PIX_FMT_NV12;
  if (kind == EncoderKind::X264) context.thread_count = threads_for(settings.encoded, kX264Threads);
}

/// Gives the context the surfaces on the graphics card that VA-API encodes from.
Result<> add_vaapi_frames(AVCodecContext& context) {
  AVBufferRef* created = nullptr;
  const int code = av_hwdevice_ctx_create(&created, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
  const AvBuffer device(created);
  if (code < 0) return av_check("av_hwdevice_ctx_create", code);

  context.hw_frames_ctx = av_hwframe_ctx_alloc(device.get());
  if (context.hw_frames_ctx == nullptr) return fail("no VA-API frames context");
  auto& frames = *reinterpret_cast<AVHWFramesContext*>(context.hw_frames_ctx->data);
  frames.initial_pool_size = 4;
  frames.format = AV_PIX_FMT_VAAPI;
  frames.sw_format = AV_PIX_FMT_NV12;
  frames.width = context.width;
  frames.height = context.height;
  return av_check("av_hwframe_ctx_init", av_hwframe_ctx_init(context.hw_frames_ctx));
}

Result<shared::AvFrame> upload(const AVFrame& frame, AVBufferRef* surfaces) {
  shared::AvFrame surface(av_frame_alloc());
  if (!surface) return fail("no frame or packet");
  auto done = av_check("av_hwframe_get_buffer", av_hwframe_get_buffer(surfaces, surface.get(), 0));
  if (done) {
    done = av_check("av_hwframe_transfer_data", av_hwframe_transfer_data(surface.get(), &frame, 0));
  }
  if (!done) return fail(done);
  surface->pts = frame.pts;
  surface->pict_type = frame.pict_type;
  return surface;
}

Result<> test_encoder(H264Encoder& encoder, PixelSize source) {
  const Bytes grey(BgrxPicture::buffer_bytes(source), 0x80);
  for (const bool keyframe : {true, false, false}) {
    const auto encoded = encoder.encode_picture(BgrxPicture::packed(grey, source), keyframe);
    if (!encoded) return fail(encoded);
    if (keyframe && !shared::has_sps_and_pps(encoded->bytes) && encoder.parameter_sets().empty()) {
      return fail("keyframes come without SPS and PPS");
    }
  }
  return {};
}

}  // namespace

H264Encoder::H264Encoder(EncoderKind kind, const EncoderSettings& settings,
                         shared::AvCodecContext context, Nv12Converter converter)
    : kind_(kind),
      source_size_(settings.source),
      wanted_bit_rate_(settings.bit_rate),
      context_(std::move(context)),
      converter_(std::move(converter)) {}

Result<EncodedPicture> H264Encoder::encode_picture(const BgrxPicture& picture,
                                                   bool force_keyframe) {
  if (picture.size != source_size_ || picture.bytes.size() < picture.stride * picture.size.height) {
    return fail("the picture isn't the display's size");
  }
  const Instant start = Clock::now();
  const auto frame = converter_.convert(picture);
  if (!frame) return fail(frame);
  last_conversion_time_ = Clock::now() - start;
  return encode_frame(**frame, force_keyframe);
}

Result<EncodedPicture> H264Encoder::encode_frame(AVFrame& frame, bool force_keyframe) {
  follow_wanted_bit_rate(force_keyframe);
  frame.pts = next_pts_++;
  frame.pict_type = force_keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (auto sent = send_frame(frame); !sent) return fail(sent);
  return receive_picture();
}

ByteView H264Encoder::parameter_sets() const {
  if (context_->extradata == nullptr || context_->extradata_size <= 0) return {};
  return {context_->extradata, static_cast<std::size_t>(context_->extradata_size)};
}

void H264Encoder::follow_wanted_bit_rate(bool force_keyframe) {
  if (wanted_bit_rate_ == applied_bit_rate()) return;
  static std::atomic_flag told;
  if (can_apply_bit_rate(kind_, applied_bit_rate(), wanted_bit_rate_, force_keyframe)) {
    set_bit_rate(*context_, kind_, wanted_bit_rate_);
  } else if (kind_ == EncoderKind::Vaapi && !told.test_and_set()) {
    kLog.info("h264_vaapi can't change its bit rate mid-stream");
  }
}

Result<> H264Encoder::send_frame(const AVFrame& frame) {
  shared::AvFrame surface;
  if (kind_ == EncoderKind::Vaapi) {
    auto uploaded = upload(frame, context_->hw_frames_ctx);
    if (!uploaded) return fail(uploaded);
    surface = std::move(*uploaded);
  }
  return av_check("avcodec_send_frame",
                  avcodec_send_frame(context_.get(), surface ? surface.get() : &frame));
}

Result<EncodedPicture> H264Encoder::receive_picture() {
  const int code = avcodec_receive_packet(context_.get(), packet_.get());
  if (code == AVERROR(EAGAIN)) return fail("the encoder held the frame back");
  if (code < 0) return fail(av_check("avcodec_receive_packet", code));

  const ByteView bytes(packet_->data, packet_->size);
  EncodedPicture picture{
      .bytes = to_bytes(bytes),
      .is_keyframe = (packet_->flags & AV_PKT_FLAG_KEY) != 0 || shared::has_idr_slice(bytes)};

  // Each call first lets go of the packet before it.
  while (avcodec_receive_packet(context_.get(), packet_.get()) >= 0) {
    kLog.warn("encoder output without input, dropped");
  }
  return picture;
}

bool can_apply_bit_rate(EncoderKind kind, std::uint32_t applied, std::uint32_t wanted,
                        bool force_keyframe) {
  // NVENC answers every new rate with a keyframe: worth it to relieve the path, but not for more.
  if (kind == EncoderKind::Nvenc) return wanted < applied || force_keyframe;
  return kind == EncoderKind::X264;
}

Result<H264Encoder> open_encoder(EncoderKind kind, const EncoderSettings& settings) {
  auto made = shared::make_codec_context(avcodec_find_encoder_by_name, to_text(kind));
  if (!made) return fail(made);
  shared::AvCodecContext context = std::move(*made);
  describe_stream(*context, kind, settings);
  if (kind == EncoderKind::Vaapi) {
    if (auto added = add_vaapi_frames(*context); !added) return fail(added);
  }
  for (const auto& [key, value] : private_options(kind)) {
    if (av_opt_set(context->priv_data, key, value, 0) < 0) {
      kLog.warn("encoder option {}={} refused", key, value);
    }
  }
  const auto opened = av_check("avcodec_open2", avcodec_open2(context.get(), nullptr, nullptr));
  if (!opened) return fail(opened);

  auto converter = Nv12Converter::open(settings.source, settings.encoded);
  if (!converter) return fail(converter);
  H264Encoder encoder(kind, settings, std::move(context), std::move(*converter));
  if (!encoder.packet_) return fail("no frame or packet");
  kLog.info("H.264 encoder", field("name", kind), field("width", settings.encoded.width),
            field("height", settings.encoded.height));
  return encoder;
}

Result<H264Encoder> open_tested_encoder(EncoderKind kind, const EncoderSettings& settings) {
  auto encoder = open_encoder(kind, settings);
  if (!encoder) return encoder;
  if (auto passed = test_encoder(*encoder, settings.source); !passed) return fail(passed);
  return encoder;
}

Result<H264Encoder> choose_encoder(std::span<const EncoderKind> candidates,
                                   const EncoderSettings& settings) {
  std::vector<std::string> failures;
  for (const EncoderKind kind : candidates) {
    auto encoder = open_tested_encoder(kind, settings);
    if (encoder) return encoder;
    kLog.info("not usable: {}", encoder.error(), field("encoder", kind));
    failures.push_back(fmt::format("{}: {}", kind, encoder.error()));
  }
  return fail("no H.264 encoder: {}", fmt::join(failures, "; "));
}

}  // namespace dorvik::host
