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

/// Spans in which the link carries nothing, from the start of a stream.
struct Outage {
  Duration from;
  Duration to;
};

/// Outages of `length`, the first at `first` and then one every `period`, for 20 s.
std::vector<Outage> outages(Duration first, Duration length, Duration period = 1h) {
  std::vector<Outage> spans;
  for (Duration from = first; from < 20s; from += period) spans.push_back({from, from + length});
  return spans;
}

/// Streams for 20 s across 40 ms, once the rate has climbed to its top, with a sample every 100 ms
/// as the stream takes them. The peer is heard every 5 ms but in an outage, and the controller is
/// handed the silences as the connection records them. A frame waits through an outage and, over
/// a `full` link, 200 ms besides, with 3 frames dropped at every sample. Over an empty one frames
/// are dropped only once an outage has lasted 150 ms, which fills the host's queue, and in the
/// sample after its end, until the keyframe that follows. Gives the lowest rate, in kbit/s.
std::uint32_t lowest_rate(const std::vector<Outage>& spans, bool full) {
  constexpr Duration kRtt = 40ms;
  Path path;
  path.run(30s, kRtt);
  std::uint32_t lowest = path.controller.rate() / 1000;
  transport::SilenceRecord silences;
  const Instant start = path.now;
  Instant heard = start;
  for (Duration at{}; at <= 20s; at += 5ms) {
    const Instant now = start + at;
    if (std::ranges::none_of(spans, [&](Outage span) { return span.from < at && at < span.to; })) {
      silences.ended({heard, now});
      heard = now;
    }
    if (at % 100ms != 0ms) continue;

    Duration longest_outage{};
    bool filled = false;
    for (const auto& [from, to] : spans) {
      if (from < at && to > at - 100ms) {
        longest_outage = std::max(longest_outage, std::min(to, at) - from);
      }
      filled |= to - from >= 150ms && from + 150ms < at && to > at - 200ms;
    }
    const std::uint64_t dropped = full || filled ? 3 : 0;
    const Duration wait = longest_outage + (full ? 200ms : 0ms);
    if (const auto rate =
            path.controller.update_rate(now, dropped, kRtt, wait, silences.take(heard, now))) {
      lowest = std::min(lowest, *rate / 1000);
    }
  }
  return lowest;
}

TEST(RateController, SparesOnlyWhatTheLinksOutagesExplain) {
  const struct {
    const char* link;
    std::vector<Outage> spans;
    bool full;
    std::uint32_t lowest;
  } cases[] = {
      {"100 ms every 500 ms, full", outages(30ms, 100ms, 500ms), true, 1'000},
      {"100 ms every 700 ms, full", outages(30ms, 100ms, 700ms), true, 1'000},
      {"300 ms every 2 s, full", outages(1s, 300ms, 2s), true, 1'000},
      {"100 ms every 500 ms, empty", outages(30ms, 100ms, 500ms), false, 40'000},
      {"300 ms every 2 s, empty", outages(1s, 300ms, 2s), false, 40'000},
      {"1 s every 3 s, empty", outages(1s, 1s, 3s), false, 40'000},
      // Seen only as 90 ms by the sample in it, and 40 ms after its end by the next.
      {"one of 150 ms, empty", outages(10ms, 150ms), false, 40'000},
  };
  for (const auto& [link, spans, full, lowest] : cases) {
    EXPECT_EQ(lowest_rate(spans, full), lowest) << link;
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
