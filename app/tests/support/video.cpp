#include "app/tests/support/video.h"

#include "base/tests/support/support.h"
#include "host/src/avcodec/encoder.h"
#include "host/src/shared/annexb.h"

namespace dorvik::test {

std::vector<Bytes> test_video(app::PictureSize size, std::size_t frames) {
  const auto [width, height] = size;
  Bytes pixels;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t colour = kQuarterColours[2 * (2 * y / height) + 2 * x / width];
      for (const int shift : {0, 8, 16, 24}) pixels.push_back(colour >> shift);
    }
  }
  const auto picture = host::BgrxPicture::packed(pixels, {width, height});
  auto encoder =
      must(open_encoder(host::EncoderKind::X264, {picture.size, picture.size, 8'000'000}));

  std::vector<Bytes> units;
  while (units.size() < frames) {
    const auto encoded = must(encoder.encode_picture(picture, units.empty()));
    units.push_back(
        shared::to_access_unit(encoded.bytes, encoded.is_keyframe, encoder.parameter_sets()));
  }
  return units;
}

}  // namespace dorvik::test
