// H.264 through libavcodec, set up so that every picture gives its packet at once. Each encoder
// belongs to one thread.
#pragma once

#include <cstdint>
#include <span>

#include "base/src/clock.h"
#include "host/src/avcodec/converter.h"
#include "host/src/avcodec/kinds.h"

namespace dorvik::host {

/// What encoders share their bit rate out over; pictures really come when the screen changes.
inline constexpr int kNominalFrameRate = 60;

struct EncoderSettings {
  /// Of the pictures that go in.
  PixelSize source;
  /// Of the stream that comes out.
  PixelSize encoded;
  std::uint32_t bit_rate = 0;
};

struct EncodedPicture {
  /// In Annex B form, as the encoder gave them.
  Bytes bytes;
  bool is_keyframe = false;
};

class H264Encoder {
 public:
  EncoderKind kind() const { return kind_; }

  Result<EncodedPicture> encode_picture(const BgrxPicture& picture, bool force_keyframe);

  /// A picture converted already, as the encoder's converter does: NV12 of the encoded size.
  Result<EncodedPicture> encode_frame(AVFrame& frame, bool force_keyframe);

  /// Applied with the first later picture for which `can_apply_bit_rate` holds.
  void want_bit_rate(std::uint32_t bit_rate) { wanted_bit_rate_ = bit_rate; }
  std::uint32_t applied_bit_rate() const { return static_cast<std::uint32_t>(context_->bit_rate); }

  /// The SPS and PPS of an encoder that keeps them out of its keyframes; otherwise empty.
  ByteView parameter_sets() const;

  Duration last_conversion_time() const { return last_conversion_time_; }

 private:
  friend Result<H264Encoder> open_encoder(EncoderKind, const EncoderSettings&);
  H264Encoder(EncoderKind kind, const EncoderSettings& settings, shared::AvCodecContext context,
              Nv12Converter converter);

  void follow_wanted_bit_rate(bool force_keyframe);
  Result<> send_frame(const AVFrame& frame);
  Result<EncodedPicture> receive_picture();

  EncoderKind kind_;
  PixelSize source_size_;
  std::uint32_t wanted_bit_rate_;
  shared::AvCodecContext context_;
  Nv12Converter converter_;
  shared::AvPacket packet_{av_packet_alloc()};
  std::int64_t next_pts_ = 0;
  Duration last_conversion_time_{};
};

/// Whether an open encoder of this kind can go from one rate to another with the next picture.
bool can_apply_bit_rate(EncoderKind kind, std::uint32_t applied, std::uint32_t wanted,
                        bool force_keyframe);

Result<H264Encoder> open_encoder(EncoderKind kind, const EncoderSettings& settings);

/// An encoder that has shown on three pictures that it works, without delay and with parameter
/// sets.
Result<H264Encoder> open_tested_encoder(EncoderKind kind, const EncoderSettings& settings);

/// The first candidate that opens and passes its test.
Result<H264Encoder> choose_encoder(std::span<const EncoderKind> candidates,
                                   const EncoderSettings& settings);

}  // namespace dorvik::host
