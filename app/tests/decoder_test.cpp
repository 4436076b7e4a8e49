#include "app/src/decode/decoder.h"

#include "app/src/decode/bench.h"
#include "app/tests/support/video.h"
#include "base/tests/support/support.h"

namespace dorvik::app {
namespace {

using test::failure_of;
using test::must;
using test::test_video;

struct Decoder : testing::Test {
  test::LogCapture log;
  H264Decoder decoder = must(H264Decoder::open(kSoftwareDecoder));

  PictureSize decoded_size(ByteView unit) {
    return must(must(decoder.decode_access_unit(unit))).size();
  }
};

TEST_F(Decoder, GivesEachPictureAtOnceFromTheFirstParameterSets) {
  const auto units = test_video({64, 48}, 3);
  EXPECT_FALSE(must(decoder.decode_access_unit(units[1])));
  for (const Bytes& unit : units) EXPECT_EQ(decoded_size(unit), (PictureSize{64, 48}));
  EXPECT_EQ(decoded_size(test_video({130, 70})[0]), (PictureSize{130, 70}));
  EXPECT_FALSE(log.contains("holds pictures back"));
}

TEST_F(Decoder, GoesOnAfterDamagedUnits) {
  const auto units = test_video({64, 48}, 2);
  EXPECT_EQ(failure_of(decoder.decode_access_unit(Bytes{0, 0, 0, 2})),
            "not an Annex B access unit (no start code)");
  must(decoder.decode_access_unit(units[0]));
  EXPECT_THAT(failure_of(decoder.decode_access_unit(Bytes{0, 0, 1})),
              testing::StartsWith("avcodec_send_packet: "));

  for (const Bytes& unit : units) {
    for (std::size_t at = 4; at < unit.size(); ++at) {
      Bytes damaged = unit;
      damaged[at] ^= 0x5A;
      std::ignore = decoder.decode_access_unit(damaged);
    }
  }
  for (const Bytes& unit : units) EXPECT_EQ(decoded_size(unit), (PictureSize{64, 48}));
}

TEST_F(Decoder, RefusesAPictureTooLargeToHoldOrToDraw) {
  // A picture of the size that `sps` claims, all but its first block left to the decoder's guess.
  const auto decode = [&](std::string sps) {
    const Bytes unit = must(parse_hex("00000001" + sps + "0000000168ce38800000000165888493c0"));
    return decoder.decode_access_unit(unit);
  };
  EXPECT_EQ(must(must(decode("6742c03eda00100390"))).size(), (PictureSize{16384, 16}));
  EXPECT_EQ(failure_of(decode("6742c03eda00100790")), "16400x16 is too large to draw");
  EXPECT_FALSE(decode("6742c03eda002000040190")) << "8192x8192";
  EXPECT_EQ(decoded_size(test_video({64, 48})[0]), (PictureSize{64, 48}));
}

TEST(DecoderBench, PrintsARowForEachDecoder) {
  const test::LogCapture log;
  const test::TempDir dir;
  const auto table_for = [&](std::string_view stream) {
    test::write_text(dir / "video", stream);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_decoder_bench(dir / "video"), 0);
    return testing::internal::GetCapturedStdout();
  };
  const std::string start =
      "decoder     size       p50 ms   p95 ms   max ms  held  n\nh264_cuvid  [^\n]+\nh264        ";

  // It starts in mid-stream, so the first unit gives no picture.
  const auto units = test_video({64, 48}, 2);
  const std::string stream = fmt::format("{0}{1}", chars_of(units[1]), chars_of(units[0]));
  EXPECT_THAT(table_for(stream),
              testing::MatchesRegex(start + "64x48     ([ 0-9]{4}[.][0-9]{2}  ){3}   1  599\n"));
  EXPECT_THAT(table_for(""), testing::MatchesRegex(start + "no picture\n"));
  EXPECT_EQ(run_decoder_bench(dir / "missing"), 1);
  EXPECT_TRUE(log.contains("No such file"));
}

}  // namespace
}  // namespace dorvik::app
