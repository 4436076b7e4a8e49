#include "host/src/avcodec/encoder.h"

#include <filesystem>
#include <random>
#include <thread>

#include <sys/mman.h>

#include "base/tests/support/support.h"
#include "host/src/avcodec/benchmark.h"

namespace dorvik::host {
namespace {

using enum EncoderKind;
using test::failure_of;
using test::must;
using testing::MatchesRegex;

constexpr PixelSize kSize{320, 240};
constexpr EncoderSettings kSettings{.source = kSize, .encoded = kSize, .bit_rate = 8'000'000};

/// Hides any graphics card from the drivers, so that the tests mean the same on every machine.
class Encoders : public testing::Test {
  test::ScopedEnv no_cuda_{"CUDA_VISIBLE_DEVICES", "-1"};
  test::ScopedEnv no_vaapi_{"LIBVA_DRIVER_NAME", "none"};
};

TEST_F(Encoders, TheFirstThatWorksIsChosen) {
  const test::LogCapture log;
  EXPECT_EQ(must(choose_encoder(kEncoderKinds, kSettings)).kind(), X264);
  EXPECT_THAT(log.text(), MatchesRegex(".*not usable: [^\n]+ encoder=h264_nvenc"
                                       ".*not usable: [^\n]+ encoder=h264_vaapi"
                                       ".*H.264 encoder name=libx264 width=320 height=240\n.*"));
  EXPECT_FALSE(log.contains("refused"));

  EXPECT_THAT(failure_of(choose_encoder(std::array{Nvenc, Vaapi}, kSettings)),
              MatchesRegex("no H.264 encoder: h264_nvenc: avcodec_open2: .+; "
                           "h264_vaapi: av_hwdevice_ctx_create: .+"));
}

TEST_F(Encoders, APictureOfAnotherSizeIsRefusedWithoutHarm) {
  auto encoder = must(open_encoder(X264, kSettings));
  const Bytes pixels(BgrxPicture::buffer_bytes(kSize));
  for (const auto& wrong :
       {BgrxPicture::packed(pixels, {319, 240}),
        BgrxPicture::packed(ByteView(pixels).first(320 * 240 * 4 - 1), kSize)}) {
    EXPECT_EQ(failure_of(encoder.encode_picture(wrong, true)),
              "the picture isn't the display's size");
  }
  for (const bool forced : {true, false, true}) {
    EXPECT_EQ(must(encoder.encode_picture(BgrxPicture::packed(pixels, kSize), forced)).is_keyframe,
              forced);
  }
}

TEST_F(Encoders, X264FollowsALowerBitRate) {
  auto encoder = must(open_tested_encoder(X264, kSettings));
  std::minstd_rand random;
  Bytes noise(BgrxPicture::buffer_bytes(kSize));
  const auto bits_in_a_second = [&] {
    std::size_t bits = 0;
    for (int frame = 0; frame < kNominalFrameRate; ++frame) {
      std::ranges::generate(noise, std::ref(random));
      bits +=
          8 * must(encoder.encode_picture(BgrxPicture::packed(noise, kSize), false)).bytes.size();
    }
    return bits;
  };

  EXPECT_GT(bits_in_a_second(), 6'000'000);
  encoder.want_bit_rate(1'000'000);
  EXPECT_LT(bits_in_a_second(), 3'000'000);
  EXPECT_EQ(encoder.applied_bit_rate(), 1'000'000);
}

/// How many threads opening that started, while what it opened lives.
std::ptrdiff_t threads_started(const auto& open) {
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
  };
  const auto before = threads();
  const auto opened = must(open());
  return threads() - before;
}

TEST_F(Encoders, X264TakesThreadsByThePictureNotByTheMachine) {
  const auto x264_threads = [](PixelSize size) {
    return threads_started([&] {
             return open_encoder(X264, {.source = size, .encoded = size, .bit_rate = 8'000'000});
           }) -
           threads_started([&] { return Nv12Converter::open(size, size); });
  };
  // A sanitizer's runtime starts a thread of its own beside the process's first.
  std::thread([] {}).join();
  EXPECT_EQ(x264_threads(kSize), 0) << "a small picture is encoded on the caller's thread";
  // A slice and a part of the look-ahead for each of at most twelve.
  for (const PixelSize large : {PixelSize{1920, 1080}, PixelSize{2560, 1440}}) {
    EXPECT_LE(x264_threads(large), 2 * 12) << large.width;
  }
}

TEST_F(Encoders, NvencRaisesItsRateOnlyWithAKeyframeAndVaapiNever) {
  EXPECT_TRUE(can_apply_bit_rate(Nvenc, 10, 8, false));
  EXPECT_FALSE(can_apply_bit_rate(Nvenc, 10, 12, false));
  EXPECT_TRUE(can_apply_bit_rate(Nvenc, 10, 12, true));
  EXPECT_FALSE(can_apply_bit_rate(Vaapi, 10, 8, true));
}

TEST_F(Encoders, TheBenchmarkHasARowForEachSizeAndKind) {
  std::string table;
  for (const auto& row : bench_encoders(std::array{kSize, PixelSize{64, 48}}, 3)) {
    table += to_text(row) + '\n';
  }
  EXPECT_THAT(table, MatchesRegex("h264_nvenc  320x240    avcodec_open2: .*\n"
                                  "h264_vaapi  320x240    av_hwdevice_ctx_create: .*\n"
                                  "libx264     320x240 [ .0-9]+  3\n"
                                  "h264_nvenc  64x48 .*\nh264_vaapi  64x48 .*\nlibx264 .*  3\n"));
  EXPECT_EQ(
      to_text(BenchRow{X264, {1920, 1080}, BenchFigures{{8.5, 10.256, 123}, 2.5, 14.96, 120}}),
      "libx264     1920x1080      8.50    10.26   123.00            2.50    15.0  120");
}

TEST(Nv12Converter, ReadsNothingBeyondTheBytesItIsGiven) {
  constexpr std::size_t kRoom = 1 << 20;
  void* mapped = mmap(nullptr, 2 * kRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_EQ(mprotect(mapped, kRoom, PROT_READ), 0);
  const ByteView readable(static_cast<std::uint8_t*>(mapped), kRoom);

  for (std::uint32_t width = 320; width <= 352; ++width) {
    const PixelSize size{width, 128};
    const ByteView padded = readable.last(BgrxPicture::buffer_bytes(size));
    for (const PixelSize target : {PixelSize{width & ~1U, 128}, PixelSize{240, 96}}) {
      auto converter = must(Nv12Converter::open(size, target));
      for (const ByteView black : {padded, padded.subspan(BgrxPicture::kPadding)}) {
        EXPECT_EQ(must(converter.convert(BgrxPicture::packed(black, size)))->data[0][0], 16);
      }
    }
  }
  munmap(mapped, 2 * kRoom);
}

}  // namespace
}  // namespace dorvik::host
