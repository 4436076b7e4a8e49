// The least that a picture of a scene can take: the programs' own code converts, encodes and
// decodes it back to back. It prints each step's median and the whole's as JSON, in milliseconds.
//   bench_floor still|scrolling|moving
#include <thread>

#include "app/src/decode/decoder.h"
#include "base/src/statistics.h"
#include "base/tests/support/support.h"
#include "bench/picture/scene.h"
#include "host/src/avcodec/encoder.h"
#include "host/src/capture_linux/pacer.h"
#include "host/src/x11/display.h"

int main(int count, char** arguments) {
  using namespace dorvik;
  using test::must;
  constexpr std::size_t kFrames = 180;
  // Where the host's rate settles on a LAN.
  constexpr std::uint32_t kBitRate = 40'000'000;

  // The host's screen, which the host scales down as it does.
  const host::PixelSize screen = must(host::connect_display()).size();
  const auto scene = must(bench::paint_scene(count == 2 ? arguments[1] : "", screen));
  auto encoder = must(
      host::choose_encoder(host::kEncoderKinds, {screen, host::encoded_size(screen), kBitRate}));
  auto decoder = must(app::H264Decoder::open(app::kSoftwareDecoder));

  std::vector<double> convert, encode, decode, whole;
  for (std::size_t frame = 0; frame < kFrames; ++frame) {
    const auto pixels = ByteView(scene.pixels).subspan(scene.start_of(frame));
    const Instant start = Clock::now();
    const auto unit =
        must(encoder.encode_picture(host::BgrxPicture::packed(pixels, screen), frame == 0));
    const Instant encoded = Clock::now();
    must(decoder.decode_access_unit(unit.bytes)).value();
    const Instant decoded = Clock::now();

    convert.push_back(to_milliseconds(encoder.last_conversion_time()));
    encode.push_back(to_milliseconds(encoded - start) - convert.back());
    decode.push_back(to_milliseconds(decoded - encoded));
    whole.push_back(to_milliseconds(decoded - start));
    std::this_thread::sleep_until(start + bench::kFramePeriod);
  }
  fmt::print(R"({{"convert": {:.2f}, "encode": {:.2f}, "decode": {:.2f}, "whole": {:.2f}}})",
             percentiles(convert)->p50, percentiles(encode)->p50, percentiles(decode)->p50,
             percentiles(whole)->p50);
}
