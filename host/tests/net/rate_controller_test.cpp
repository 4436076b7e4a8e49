#include "host/src/net/rate_controller.h"

#include <vector>

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// A controller that is sampled every 100 ms.
struct Path {
  /// The new rates, in kbit/s.
  std::vector<std::uint32_t> run(Duration span, Duration rtt, std::uint64_t dropped = 0,
                                 Duration queue_wait = {}) {
    std::vector<std::uint32_t> changes;
    for (const Instant end = now + span; now < end; now += 100ms) {
      if (const auto rate = controller.update_rate(now, dropped, rtt, queue_wait)) {
        changes.push_back(*rate / 1000);
      }
    }
    return changes;
  }

  /// Every frame waits for `span`, the wait growing with it, and then the one that waited longest
  /// leaves. Over a `silent` link the peer acknowledges nothing meanwhile; over a full one it does.
  /// Once the host's queue holds more than it may, `dropped` frames go at every sample.
  std::vector<std::uint32_t> stall(Duration span, bool silent, std::uint64_t dropped = 0) {
    std::vector<std::uint32_t> changes;
    const Instant start = now;
    for (Duration waited{}; waited <= span; waited += 100ms, now += 100ms) {
      const transport::Silence silence =
          silent ? transport::Silence{start, now} : transport::Silence{now - 5ms, now};
      const std::uint64_t drops = waited > 150ms && waited < span ? dropped : 0;
      if (const auto rate = controller.update_rate(now, drops, 20ms, waited, silence)) {
        changes.push_back(*rate / 1000);
      }
    }
    return changes;
  }

  RateController controller;
  Instant now = Instant{} + 1h;
};

TEST(RateController, ClimbsEveryHalfSecondOnAQuietPathUpToItsLimit) {
  Path path;
  EXPECT_THAT(path.run(500ms, 20ms), IsEmpty());
  EXPECT_THAT(path.run(1s, 20ms), ElementsAre(17'000, 19'000));
  EXPECT_EQ(path.run(10s, 20ms).back(), 40'000);
  EXPECT_THAT(path.run(10s, 20ms), IsEmpty());
}

TEST(RateController, CutsByHowLongTheQueueIs) {
  const struct {
    Duration quiet_for;
    Duration rtt;
    std::vector<std::uint32_t> changes;
  } cases[] = {
      {60s, 50ms, {}},        {60s, 51ms, {32'000}},    {60s, 140ms, {32'000}},
      {60s, 141ms, {20'000}}, {200ms, 200ms, {12'000}},
  };
  for (const auto& [quiet_for, rtt, changes] : cases) {
    Path path;
    path.run(quiet_for, 20ms);
    EXPECT_THAT(path.run(200ms, rtt), IsEmpty()) << "a quiet sample is still recent";
    EXPECT_EQ(path.run(100ms, rtt), changes) << to_milliseconds(rtt);
  }
}

TEST(RateController, HoldsWhileAShortQueueStands) {
  Path path;
  path.run(100ms, 20ms);
  EXPECT_THAT(path.run(5s, 35ms), IsEmpty());
  EXPECT_THAT(path.run(100ms, 34ms), ElementsAre(17'000));
}

TEST(RateController, DropsCutItAndItProbesGentlyNearTheRateThatFailed) {
  Path path;
  EXPECT_THAT(path.run(300ms, 20ms, 3), IsEmpty());
  EXPECT_THAT(path.run(300ms, 20ms, 3), ElementsAre(12'000));
  EXPECT_THAT(path.run(3500ms, 20ms),
              ElementsAre(14'000, 14'400, 14'800, 15'200, 15'600, 16'000, 18'000));
}

TEST(RateController, CountsTheWaitInTheHostsQueueAsQueueing) {
  const struct {
    Duration wait;
    std::vector<std::uint32_t> changes;
  } cases[] = {{0ms, {17'000}}, {10ms, {17'000}}, {20ms, {}}, {31ms, {12'000}}};
  for (const auto& [wait, changes] : cases) {
    Path path;
    path.run(300ms, 20ms);
    EXPECT_EQ(path.run(400ms, 20ms, 0, wait), changes) << to_milliseconds(wait);
  }
}

TEST(RateController, KeepsItsRateThroughALinkThatCarriedNothingButCutsAFullOne) {
  const struct {
    Duration span;
    bool silent;
    std::uint64_t dropped;
    std::vector<std::uint32_t> changes;
  } cases[] = {
      {100ms, true, 0, {}},
      {300ms, true, 0, {}},
      {1s, true, 3, {}},
      {300ms, false, 0, {32'000, 34'000, 34'400, 34'800, 35'200}},
      {1s, false, 3, {32'000, 16'000, 8'000, 10'000, 12'000, 14'000, 14'400}},
  };
  for (const auto& [span, silent, dropped, changes] : cases) {
    Path path;
    path.run(30s, 20ms);
    ASSERT_EQ(path.controller.rate(), 40'000'000);
    std::vector<std::uint32_t> seen = path.stall(span, silent, dropped);
    std::ranges::copy(path.run(2s, 20ms), std::back_inserter(seen));
    EXPECT_EQ(seen, changes) << to_milliseconds(span) << (silent ? " silent" : " full");
  }
}

TEST(RateController, RestsAtItsFloorUntilTheOldBaseIsForgotten) {
  Path path;
  path.run(100ms, 10ms);
  EXPECT_EQ(path.run(5s, 300ms).back(), 1'000);
  EXPECT_THAT(path.run(5s, 300ms), IsEmpty());
  EXPECT_THAT(path.run(100ms, 300ms), testing::SizeIs(1));
  EXPECT_GT(path.controller.rate(), 1'000'000);
}

}  // namespace
}  // namespace dorvik::host
