// Real H.264, from the encoder that the host uses.
#pragma once

#include <cstdint>
#include <vector>

#include "app/src/decode/picture_size.h"
#include "base/src/bytes.h"

namespace dorvik::test {

/// As 0xRRGGBB: top left, top right, bottom left, bottom right.
inline constexpr std::array<std::uint32_t, 4> kQuarterColours = {0xE02010, 0x20C040, 0x1030D0,
                                                                 0xF0F0F0};

/// The access units of a picture in those four colours; only the first is a keyframe.
std::vector<Bytes> test_video(app::PictureSize size, std::size_t frames = 1);

}  // namespace dorvik::test
