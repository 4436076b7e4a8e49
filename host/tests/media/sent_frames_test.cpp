#include "host/src/video/sent_frames.h"

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

constexpr Duration kRtt = 20ms;

TEST(SentFrames, OffersALostFragmentAgainWhileItsFrameIsOfUseOrTheLast) {
  const struct {
    bool is_keyframe;
    bool is_last;
    Duration lost_after;
    bool offered;
  } cases[] = {
      {false, false, 79ms, true},  {false, false, 80ms, false}, {true, false, 169ms, true},
      {true, false, 170ms, false}, {false, true, 1h, true},
  };
  for (const auto& [is_keyframe, is_last, lost_after, offered] : cases) {
    SentFrames sent;
    const Instant start = Instant{} + 1h;
    sent.start(is_keyframe, start, kRtt);
    sent.add({1}, 10, start);
    sent.add({2}, 11, start + 5ms);
    if (!is_last) {
      sent.start(false, start + 5ms, kRtt);
      sent.add({3}, 12, start + 5ms);
    }
    const auto repeat = sent.lost(10, start + 5ms + lost_after, kRtt);
    EXPECT_EQ(repeat.has_value(), offered) << is_keyframe << " " << to_milliseconds(lost_after);
    if (!repeat) continue;
    EXPECT_EQ(repeat->fragment->datagram, Bytes{1});
    const Duration margin = is_keyframe ? 170ms : 80ms;
    EXPECT_EQ(repeat->worth_until, is_last ? kNever : start + 5ms + margin);
  }
}

TEST(SentFrames, FollowsARepeatAndForgetsOldFramesButTheLast) {
  SentFrames sent;
  const Instant start = Instant{} + 1h;
  sent.start(true, start, kRtt);
  sent.add({1}, 1, start);
  sent.lost(1, start + 10ms, kRtt)->fragment->number = 7;
  EXPECT_FALSE(sent.lost(1, start + 10ms, kRtt));
  EXPECT_TRUE(sent.lost(7, start + 10ms, kRtt));

  sent.start(false, start + 1s, kRtt);
  sent.add({2}, 8, start + 1s);
  EXPECT_FALSE(sent.lost(7, start + 1s, kRtt));
  EXPECT_EQ(std::ranges::distance(sent.kept()), 1);
  EXPECT_EQ(sent.kept().begin()->number, 8U) << "kept however old it grows";
  sent.start(false, start + 1h, kRtt);
  EXPECT_TRUE(std::ranges::empty(sent.kept()));
}

// Two keyframes, 10 and 20, each with a frame after it of two fragments, 11 and 12, 21 and 22,
// and a last frame, 31. Which losses, at which moment after they left, damage the newest keyframe
// or leave the viewer without a frame that the next ones build on.
TEST(SentFrames, KnowsWhichLossesTheViewerCannotGetOver) {
  const struct {
    const char* what;
    transport::DatagramNumber lost;
    Duration after;
    bool damaged;
    bool broken;
  } cases[] = {
      {"a repeat mends the newest keyframe", 20, 10ms, false, false},
      {"the newest keyframe is lost too late", 20, 300ms, true, true},
      {"a late report for the keyframe before", 10, 300ms, false, false},
      {"a frame before the newest keyframe", 11, 300ms, false, false},
      {"a frame after it, in time", 21, 10ms, false, false},
      {"a frame after it, too late", 21, 300ms, false, true},
      {"a frame after it, forgotten meanwhile", 22, 2s, false, true},
      {"the last frame, which is repaired however late", 31, 300ms, false, false},
  };
  for (const auto& [what, lost, after, damaged, broken] : cases) {
    SentFrames sent;
    const Instant start = Instant{} + 1h;
    for (const transport::DatagramNumber frame : {1, 2}) {
      sent.start(true, start, kRtt);
      sent.add({}, 10 * frame, start);
      sent.start(false, start, kRtt);
      sent.add({}, 10 * frame + 1, start);
      sent.add({}, 10 * frame + 2, start);
    }
    sent.start(false, start, kRtt);
    sent.add({}, 31, start);
    if (after > 1s) sent.start(false, start + after, kRtt);
    sent.lost(lost, start + after, kRtt);
    EXPECT_EQ(sent.take_keyframe_damage(), damaged) << what;
    EXPECT_EQ(sent.take_break(), broken) << what;
    EXPECT_EQ(sent.last_is_broken(), broken) << what;
    EXPECT_FALSE(sent.take_keyframe_damage()) << what << ": said once";
    sent.start(true, start + after, kRtt);
    EXPECT_FALSE(sent.last_is_broken()) << what << ": a keyframe mends it";
  }
}

}  // namespace
}  // namespace dorvik::host
