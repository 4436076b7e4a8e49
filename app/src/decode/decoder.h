// H.264 access units to pictures, through libavcodec. One thread at a time uses a decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/src/decode/picture_size.h"
#include "base/src/bytes.h"
#include "base/src/result.h"
#include "host/src/shared/av.h"

namespace dorvik::app {

/// The names of libavcodec's own decoder, and of the one for NVIDIA's hardware.
inline constexpr const char* kSoftwareDecoder = "h264";
inline constexpr const char* kHardwareDecoder = "h264_cuvid";

enum class PixelLayout { I420, Nv12 };

std::string_view to_text(PixelLayout layout);

struct Picture {
  shared::AvFrame frame;
  PixelLayout layout{};

  PictureSize size() const;
  /// Whether its values run from 0 to 255, rather than from 16 to 235.
  bool is_full_range() const;
};

class H264Decoder {
 public:
  static Result<H264Decoder> open(const char* name);

  /// The newest picture that the unit brings out. There is none before a unit with both parameter
  /// sets. After a failure the decoder is still good for the next unit.
  Result<std::optional<Picture>> decode_access_unit(ByteView unit);

 private:
  H264Decoder(shared::AvCodecContext context, shared::AvPacket packet);

  Result<> send(ByteView unit, std::int64_t pts);
  Result<std::optional<Picture>> drain(std::int64_t pts);

  shared::AvCodecContext context_;
  shared::AvPacket packet_;
  bool started_ = false;
  std::int64_t next_pts_ = 0;
  /// How many pictures the decoder holds back, as last logged.
  std::int64_t lag_ = 0;
};

}  // namespace dorvik::app
