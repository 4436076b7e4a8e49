#include "base/tests/support/support.h"
#include "host/src/capture_linux/handover.h"
#include "host/src/capture_linux/pacer.h"
#include "host/src/capture_linux/stats.h"
#include "host/src/video/queue.h"

namespace dorvik::host {
namespace {

Instant at(Duration time) { return Instant{} + time; }

TEST(EncodedSize, IsEvenAndAtMost2560) {
  const std::pair<PixelSize, PixelSize> cases[] = {
      {{3840, 2160}, {2560, 1440}}, {{5120, 1440}, {2560, 720}}, {{2160, 3840}, {1440, 2560}},
      {{2560, 1600}, {2560, 1600}}, {{1365, 767}, {1364, 766}},  {{2561, 1083}, {2560, 1082}}};
  for (const auto& [screen, encoded] : cases) {
    EXPECT_EQ(encoded_size(screen), encoded) << screen.width;
  }
}

TEST(CapturePacer, SpacesPicturesAndEncodesOnlyTheLatest) {
  CapturePacer pacer;
  pacer.note_grab(at(0ms));
  EXPECT_EQ(pacer.damage_timeout(at(0ms)), 0ms);
  EXPECT_EQ(pacer.take_turn(at(1ms)), (EncodeTurn{.since = at(0ms), .force_keyframe = true}));

  pacer.note_grab(at(5ms));
  EXPECT_EQ(pacer.damage_timeout(at(6ms)), 9ms);
  pacer.note_grab(at(14ms));
  EXPECT_EQ(pacer.take_turn(at(14ms)), std::nullopt);
  EXPECT_EQ(pacer.take_turn(at(15ms)), EncodeTurn{.since = at(14ms)});

  EXPECT_EQ(pacer.damage_timeout(at(16ms)), 20ms);
  EXPECT_EQ(pacer.take_turn(at(1h)), std::nullopt) << "a still screen needs no pictures";
}

TEST(CapturePacer, ForcesAKeyframeTwoSecondsAfterTheLast) {
  const struct {
    std::chrono::milliseconds grab;
    bool forced, came_as_keyframe;
  } steps[] = {{0ms, true, true},     {1980ms, false, false}, {2000ms, true, true},
               {3000ms, false, true}, {4999ms, false, false}, {5020ms, true, true}};
  CapturePacer pacer;
  for (const auto& [grab, forced, came_as_keyframe] : steps) {
    pacer.note_grab(at(grab));
    EXPECT_EQ(test::must(pacer.take_turn(at(grab + 5ms))).force_keyframe, forced) << grab.count();
    if (came_as_keyframe) pacer.note_keyframe(at(grab));
  }
}

TEST(CapturePacer, SaysWhenAStillScreensNextChangeWillBeAKeyframe) {
  CapturePacer pacer;
  EXPECT_FALSE(pacer.keyframe_due_at_next_change(at(1h))) << "nothing grabbed yet";
  pacer.note_grab(at(0ms));
  pacer.take_turn(at(0ms));
  EXPECT_FALSE(pacer.keyframe_due_at_next_change(at(1999ms)));
  EXPECT_TRUE(pacer.keyframe_due_at_next_change(at(2000ms)));
  pacer.note_grab(at(2001ms));
  EXPECT_FALSE(pacer.keyframe_due_at_next_change(at(2001ms))) << "a change waits for its turn";
}

TEST(CapturePacer, HoldsAStillScreensKeyframeOnceUntilItChanges) {
  CapturePacer pacer;
  pacer.note_grab(at(0ms));
  pacer.take_turn(at(0ms));
  pacer.note_grab(at(1990ms));
  EXPECT_EQ(pacer.take_keyframe_ahead(at(2100ms)), std::nullopt) << "a change waits";
  pacer.take_turn(at(1990ms));
  EXPECT_EQ(pacer.take_keyframe_ahead(at(2039ms)), std::nullopt) << "still for only 49 ms";
  EXPECT_EQ(pacer.take_keyframe_ahead(at(2040ms)),
            (EncodeTurn{
                .since = at(2040ms), .force_keyframe = true, .is_repeat = true, .is_held = true}));
  EXPECT_EQ(pacer.take_keyframe_ahead(at(9000ms)), std::nullopt) << "it holds good while still";

  // It goes with the next change, which is neither forced nor spaced from it, and counts from then.
  pacer.note_keyframe(at(9000ms));
  pacer.note_grab(at(9000ms));
  EXPECT_EQ(pacer.take_turn(at(9000ms)), EncodeTurn{.since = at(9000ms)});
  pacer.note_grab(at(10999ms));
  EXPECT_FALSE(test::must(pacer.take_turn(at(10999ms))).force_keyframe);
  EXPECT_EQ(pacer.take_keyframe_ahead(at(11048ms)), std::nullopt);
  EXPECT_TRUE(pacer.take_keyframe_ahead(at(11049ms)));
}

TEST(CapturePacer, ServesAKeyframeRequestOnceWithTheBestPictureItHas) {
  CapturePacer pacer;
  pacer.request_keyframe();
  EXPECT_EQ(pacer.take_turn(at(0ms)), std::nullopt) << "there is no picture yet";
  pacer.note_grab(at(1ms));
  ASSERT_TRUE(pacer.take_turn(at(1ms)));

  pacer.request_keyframe();
  EXPECT_EQ(pacer.take_turn(at(2ms)),
            (EncodeTurn{.since = at(2ms), .force_keyframe = true, .is_repeat = true}));

  pacer.note_grab(at(3ms));
  pacer.request_keyframe();
  EXPECT_EQ(pacer.take_turn(at(16ms)), std::nullopt);
  EXPECT_EQ(pacer.take_turn(at(17ms)), (EncodeTurn{.since = at(3ms), .force_keyframe = true}));
  EXPECT_EQ(pacer.take_turn(at(40ms)), std::nullopt);
}

TEST(CapturePacer, KeepsTheKeyframeRuleWhileTheEncoderRunsBehind) {
  // Continuous changes, each turn taken before the encoder has said how the one before came out.
  const struct {
    std::chrono::milliseconds grab;
    bool forced;
    std::optional<std::chrono::milliseconds> answered_keyframe;
  } steps[] = {{0ms, true, {}},     {2000ms, true, {}},      {2015ms, false, {}},
               {2500ms, false, {}}, {2515ms, false, 2500ms}, {2530ms, false, 2000ms},
               {4490ms, false, {}}, {4505ms, true, {}}};
  CapturePacer pacer;
  for (const auto& [grab, forced, answered_keyframe] : steps) {
    pacer.note_grab(at(grab));
    EXPECT_EQ(test::must(pacer.take_turn(at(grab))).force_keyframe, forced) << grab.count();
    if (answered_keyframe) pacer.note_keyframe(at(*answered_keyframe));
  }
}

TEST(Handover, HoldsOneTurnWhileAnotherIsEncoded) {
  Handover handover;
  const auto turn = [&](std::chrono::milliseconds since, bool forced) {
    const std::size_t frame = handover.free_frame();
    handover.put({.turn = {.since = at(since), .force_keyframe = forced}, .frame = frame});
    return frame;
  };
  EXPECT_TRUE(handover.wait_for_room(5ms, 0ms)) << "nothing to wait for";
  const std::size_t first = turn(0ms, false);
  EXPECT_FALSE(handover.wait_for_room(5ms, 0ms)) << "a picture waits already";
  const auto encoding = test::must(handover.take());
  EXPECT_EQ(encoding.frame, first);
  EXPECT_TRUE(handover.wait_for_room(5ms, 0ms)) << "the encoder has taken no time so far";

  const std::size_t second = turn(15ms, true);
  EXPECT_NE(second, first);
  EXPECT_FALSE(handover.wait_for_room(5ms, 0ms)) << "a picture waits already";
  EXPECT_NE(handover.free_frame(), first) << "the frame being encoded is not written";
  EXPECT_NE(handover.free_frame(), second) << "nor the waiting one";
  handover.finish(encoding, true);
  EXPECT_EQ(handover.take_keyframes(), std::vector{at(0ms)});

  const auto next = test::must(handover.take());
  EXPECT_EQ(next.turn, (EncodeTurn{.since = at(15ms), .force_keyframe = true}));
  EXPECT_EQ(next.frame, second);
  handover.finish(next, false);
  EXPECT_EQ(handover.take_keyframes(), std::vector<Instant>{});

  handover.close();
  EXPECT_EQ(handover.take(), std::nullopt);
}

TEST(CaptureStats, SumsUpAWindowAndStartsAfresh) {
  const test::LogCapture log;
  CaptureStats stats(at(0s));
  stats.video_stats(at(4s), 15'000'000);
  for (int sample = 100; sample > 0; --sample) stats.record(sample * 1ms, 12'500, sample == 1);
  EXPECT_FALSE(stats.due(at(4999ms)));
  EXPECT_TRUE(stats.due(at(5s)));
  EXPECT_FALSE(log.contains("video:"));

  stats.video_stats(at(5s), 15'000'000);
  EXPECT_TRUE(log.contains(
      "video: capture to encoded frames=100 keyframes=1 mbit_s=2.00 target_mbit_s=15.00 "
      "p50_us=50000 p95_us=95000 max_us=100000"));
  stats.record(7us, 125'000, false);
  stats.video_stats(at(6s), 1'000'000);
  EXPECT_TRUE(log.contains(
      "frames=1 keyframes=0 mbit_s=1.00 target_mbit_s=1.00 p50_us=7 p95_us=7 max_us=7"));
}

class VideoQueueAt15Mbit : public testing::Test {
 protected:
  static constexpr std::size_t kBudget = 281'250;
  using Sizes = std::vector<std::size_t>;

  void push(std::size_t size) { queue.push(Bytes(size), false, now); }
  void push_keyframe(std::size_t size) { queue.push(Bytes(size), true, now); }
  Sizes drain() {
    Sizes sizes;
    while (const auto frame = queue.pop()) sizes.push_back(frame->bytes.size());
    return sizes;
  }

  VideoQueue queue{15'000'000};
  Instant now = Instant{} + 1h;
};

TEST_F(VideoQueueAt15Mbit, DropsFromOverItsBudgetUpToTheNextKeyframe) {
  for (const std::size_t size : Sizes{kBudget, 1, 2}) push(size);
  EXPECT_EQ(queue.take_catch_up(), std::nullopt) << "there is no room for a keyframe yet";
  EXPECT_EQ(queue.take_drop_count(), 1);
  EXPECT_EQ(drain(), (Sizes{kBudget, 1}));

  push(3);
  EXPECT_EQ(queue.take_catch_up(), 2);
  push(4);
  EXPECT_EQ(queue.take_catch_up(), std::nullopt) << "the keyframe has been asked for";
  EXPECT_EQ(queue.take_drop_count(), 2);

  push_keyframe(5);
  push(6);
  EXPECT_EQ(drain(), (Sizes{5, 6}));
  EXPECT_EQ(queue.take_drop_count(), 0);
}

TEST_F(VideoQueueAt15Mbit, AKeyframeReplacesWhatWaitsOnlyOverTheBudget) {
  push(kBudget);
  push_keyframe(1);
  EXPECT_EQ(queue.take_drop_count(), 0);
  push_keyframe(2);
  EXPECT_EQ(queue.take_drop_count(), 2);

  queue.set_budget(0);
  push_keyframe(3);
  EXPECT_EQ(drain(), Sizes{3});
}

TEST_F(VideoQueueAt15Mbit, TheFramesBehindAKeyframeHaveTheirOwnBudget) {
  push_keyframe(3 * kBudget);
  for (const std::size_t size : Sizes{kBudget, 1, 2}) push(size);
  EXPECT_EQ(queue.take_drop_count(), 1);
  EXPECT_EQ(drain(), (Sizes{3 * kBudget, kBudget, 1}));
}

TEST_F(VideoQueueAt15Mbit, TellsHowLongFramesWaitToBeSent) {
  push(1);
  now += 10ms;
  push(2);
  EXPECT_EQ(queue.take_longest_wait(now), 10ms) << "the oldest still waits";
  ASSERT_TRUE(queue.pop());
  now += 30ms;
  EXPECT_EQ(queue.take_longest_wait(now), 40ms) << "one is being sent";
  queue.sent(now);
  now += 5ms;
  ASSERT_TRUE(queue.pop());
  queue.sent(now);
  now += 100ms;
  EXPECT_EQ(queue.take_longest_wait(now), 40ms);
  EXPECT_EQ(queue.take_longest_wait(now), 0ms);
}

TEST_F(VideoQueueAt15Mbit, IsBackloggedWhileAFrameWaitsBehindOneBeingSent) {
  push(1);
  push(2);
  EXPECT_FALSE(queue.backlogged()) << "the sender has not taken one yet";
  ASSERT_TRUE(queue.pop());
  EXPECT_TRUE(queue.backlogged());
  queue.sent(now);
  EXPECT_FALSE(queue.backlogged());
  ASSERT_TRUE(queue.pop());
  EXPECT_FALSE(queue.backlogged());
}

TEST_F(VideoQueueAt15Mbit, KnowsWhileAKeyframeIsUnderWay) {
  constexpr Duration kRecently = 50ms;
  push(1);
  EXPECT_FALSE(queue.keyframe_under_way(now, kRecently));
  push_keyframe(2);
  ASSERT_TRUE(queue.pop());
  EXPECT_TRUE(queue.keyframe_under_way(now, kRecently)) << "one waits";
  queue.sent(now);
  ASSERT_TRUE(queue.pop());
  EXPECT_TRUE(queue.keyframe_under_way(now, kRecently)) << "one is being sent";
  now += 10ms;
  queue.sent(now);
  EXPECT_TRUE(queue.keyframe_under_way(now + 49ms, kRecently)) << "one has just left";
  EXPECT_FALSE(queue.keyframe_under_way(now + 50ms, kRecently));
  queue.keyframe_damaged();
  EXPECT_FALSE(queue.keyframe_under_way(now + 1ms, kRecently)) << "it lost a fragment";
}

TEST_F(VideoQueueAt15Mbit, AFrameLostForGoodDropsWhatBuildsOnItUpToAKeyframe) {
  for (const std::size_t size : Sizes{1, 2}) push(size);
  EXPECT_FALSE(queue.drop_until_keyframe()) << "a keyframe is due";
  push(3);
  EXPECT_EQ(drain(), Sizes{});
  push_keyframe(4);
  push(5);
  EXPECT_EQ(drain(), (Sizes{4, 5}));
  EXPECT_EQ(queue.take_drop_count(), 0) << "the link may well have room";
  EXPECT_EQ(queue.take_catch_up(), std::nullopt) << "nor does it call for a keyframe of its own";

  for (const std::size_t size : Sizes{6, 7}) push(size);
  push_keyframe(8);
  push(9);
  EXPECT_TRUE(queue.drop_until_keyframe()) << "one waits";
  EXPECT_EQ(drain(), (Sizes{8, 9}));
}

TEST_F(VideoQueueAt15Mbit, ASkippedKeyframeIsAskedForAgain) {
  queue.skip();
  push(1);
  EXPECT_EQ(queue.take_catch_up(), 2);
  queue.skip();
  EXPECT_EQ(queue.take_catch_up(), 1);
  EXPECT_EQ(drain(), Sizes{});
}

}  // namespace
}  // namespace dorvik::host
