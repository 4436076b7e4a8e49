// The H.264 encoders that the host can use.
#pragma once

#include <array>
#include <cstdint>

namespace dorvik::host {

enum class EncoderKind : std::uint8_t { Nvenc, Vaapi, X264 };

/// In order of preference.
inline constexpr std::array kEncoderKinds = {EncoderKind::Nvenc, EncoderKind::Vaapi,
                                             EncoderKind::X264};

/// libavcodec's name for it.
constexpr const char* to_text(EncoderKind kind) {
  constexpr std::array kNames = {"h264_nvenc", "h264_vaapi", "libx264"};
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace dorvik::host
