#include "app/src/surface/latency.h"

#include <malloc.h>

#include "base/tests/support/support.h"

namespace dorvik::app {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

constexpr std::uint64_t kSecond = 1'000'000;

/// A picture that took 1 ms to decode, 2 ms to be rendered, and `total_ms` in all.
void present(LatencySampler& sampler, std::uint64_t frame_time, std::int64_t total_ms) {
  sampler.record_presentation({frame_time, frame_time + 1000, frame_time + 3000},
                              frame_time + total_ms * 1000);
}

TEST(Latency, ReportsEachSecondThatHadPictures) {
  const test::LogCapture log;
  LatencySampler sampler(std::nullopt);
  sampler.record_skipped(7);
  EXPECT_FALSE(sampler.report_latency_second());
  EXPECT_EQ(log.text(), "");

  for (const int total : {9, 8, 7, 6, 5, 10, 11, 12, 13, -4}) present(sampler, kSecond, total);
  sampler.record_skipped(2);
  EXPECT_FALSE(sampler.report_latency_second());
  EXPECT_THAT(log.text(),
              EndsWith("hand-over to present p50=8.0ms p95=12.0ms; p50/p95 decoder 1.0/1.0ms, to "
                       "the render 2.0/2.0ms, render to present 5.0/9.0ms frames=10 skipped=2\n"));
}

TEST(Latency, SumsUpATimedRunOnce) {
  const test::LogCapture log;
  LatencySampler sampler(5s);
  std::uint64_t time = 100 * kSecond;
  for (const int total : {10, 40, 10, 40, 10}) {
    present(sampler, time, total);
    sampler.record_skipped(1);
    EXPECT_FALSE(sampler.report_latency_second());
    EXPECT_FALSE(sampler.report_latency_second());
    time += kSecond;
  }
  // From before the run, at its very end, and after it has ended.
  for (const int second : {99, 105, 104}) present(sampler, second * kSecond, 500);
  EXPECT_TRUE(sampler.report_latency_second());
  EXPECT_THAT(log.text(),
              HasSubstr("whole run: hand-over to present p50=10.0ms p95=40.0ms; p50/p95 decoder "
                        "1.0/1.0ms, to the render 2.0/2.0ms, render to present 7.0/37.0ms; worst "
                        "second 3 p50=40.0ms p95=40.0ms; 2 of 5 seconds more than a frame over the "
                        "run's p50 frames=5 skipped=5 fps=1.2448"));
  present(sampler, time, 10);
  EXPECT_FALSE(sampler.report_latency_second());
}

TEST(Latency, SumsUpARunWithoutPictures) {
  const test::LogCapture log;
  LatencySampler sampler(0s);
  present(sampler, kSecond, 10);
  EXPECT_TRUE(sampler.report_latency_second());
  EXPECT_THAT(log.text(), HasSubstr("p50=- p95=-; p50/p95 decoder -/-ms, "));
  EXPECT_THAT(log.text(), HasSubstr("worst second 0 -; 0 of 0 seconds"));
}

TEST(Latency, KeepsNothingOutsideATimedRun) {
  LatencySampler sampler(std::nullopt);
  const auto heap_after_a_minute = [&sampler] {
    for (int second = 0; second < 60; ++second) {
      for (int frame = 0; frame < 600; ++frame) present(sampler, kSecond, 10);
      sampler.report_latency_second();
    }
    const auto heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
  };
  const std::size_t before = heap_after_a_minute();
  EXPECT_LE(heap_after_a_minute(), before + 1000);
}

}  // namespace
}  // namespace dorvik::app
