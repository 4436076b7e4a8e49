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
    const auto loss = sent.lost(10, start + 5ms + lost_after, kRtt);
    const auto* repeat = std::get_if<SentFrames::Resend>(&loss);
    EXPECT_EQ(repeat != nullptr, offered) << is_keyframe << " " << to_milliseconds(lost_after);
    if (!repeat) continue;
    EXPECT_EQ(sent.datagram(repeat->fragment), Bytes{1});
    const Duration margin = is_keyframe ? 170ms : 80ms;
    EXPECT_EQ(repeat->worth_until, is_last ? kNever : start + 5ms + margin);
  }
}

// A keyframe at 0 and a frame every 10 ms after it, to the last at 90 ms; then the link carries
// nothing from `from` to `to`, as far as the viewer's silence showed.
TEST(SentFrames, TakesAFrameSentInALongSilenceForLostWithoutAReport) {
  const struct {
    const char* what;
    Duration from;
    Duration to;
    bool broken;
  } cases[] = {
      {"longer than a keyframe's use", 50ms, 50ms + kRtt + 151ms, true},
      {"as long as a keyframe's use", 50ms, 50ms + kRtt + 150ms, false},
      {"from the frame before the last", 80ms, 400ms, true},
      {"the last frame alone, which is repaired however late", 81ms, 400ms, false},
  };
  for (const auto& [what, from, to, broken] : cases) {
    SentFrames sent;
    const Instant start = Instant{} + 1h;
    for (int frame = 0; frame < 10; ++frame) {
      const Instant at = start + frame * 10ms;
      sent.start(frame == 0, at, kRtt);
      sent.add({1}, frame, at);
    }
    sent.silence_ended(start + from, start + to, kRtt);
    const auto lost = sent.take_break();
    EXPECT_EQ(lost.has_value(), broken) << what;
    EXPECT_EQ(sent.last_is_broken(), broken) << what;
    EXPECT_FALSE(lost && lost->keyframe_lost) << what;
  }
}

bool resends(const SentFrames::Loss& loss) {
  return std::holds_alternative<SentFrames::Resend>(loss);
}

TEST(SentFrames, FollowsARepeatAndForgetsOldFramesButTheLast) {
  SentFrames sent;
  const Instant start = Instant{} + 1h;
  sent.start(true, start, kRtt);
  sent.add({1}, 1, start);
  sent.resent(std::get<SentFrames::Resend>(sent.lost(1, start + 10ms, kRtt)).fragment, 7);
  EXPECT_FALSE(resends(sent.lost(1, start + 10ms, kRtt)));
  EXPECT_TRUE(resends(sent.lost(7, start + 10ms, kRtt)));

  sent.start(false, start + 1s, kRtt);
  sent.add({2}, 8, start + 1s);
  EXPECT_FALSE(resends(sent.lost(7, start + 1s, kRtt)));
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
    EXPECT_EQ(sent.last_is_broken(), broken) << what;
    const auto lost_for_good = sent.take_break();
    EXPECT_EQ(lost_for_good.has_value(), broken) << what;
    EXPECT_EQ(lost_for_good && lost_for_good->keyframe_lost, damaged) << what;
    EXPECT_FALSE(sent.take_break()) << what << ": said once";
    EXPECT_EQ(sent.last_is_broken(), broken) << what << ": until the next keyframe";
    sent.start(true, start + after, kRtt);
    EXPECT_FALSE(sent.last_is_broken()) << what << ": a keyframe mends it";
  }
}

// The numbers of repeats do not follow the frames: a copy that a later one has replaced may be
// reported lost after it, and a repeat of an old frame may take a number above a newer keyframe's.
TEST(SentFrames, PlacesALossByTheFrameThatItsCopyCarried) {
  const Instant start = Instant{} + 1h;
  {
    // A still screen's repair gives the keyframe's fragment 1 a new number, 5.
    SentFrames sent;
    sent.start(true, start, kRtt);
    sent.add({1}, 1, start);
    sent.add({2}, 2, start);
    sent.resent({.frame = 0, .index = 0}, 5);
    EXPECT_TRUE(std::holds_alternative<SentFrames::NothingLost>(sent.lost(1, start + 1s, kRtt)));
    EXPECT_FALSE(sent.take_break()) << "the copy that replaced it may well arrive";
    EXPECT_TRUE(resends(sent.lost(5, start + 1s, kRtt)));
  }
  {
    // Frame 1's fragment 11 is sent again as 21, while keyframe 2 goes out, and reported lost
    // once frame 3 has made frame 1 forgotten.
    SentFrames sent;
    sent.start(true, start, kRtt);
    sent.add({}, 10, start);
    sent.start(false, start, kRtt);
    sent.add({}, 11, start);
    sent.start(true, start + 5ms, kRtt);
    sent.add({}, 20, start + 5ms);
    sent.resent(std::get<SentFrames::Resend>(sent.lost(11, start + 5ms, kRtt)).fragment, 21);
    sent.add({}, 22, start + 5ms);
    sent.start(false, start + 200ms, kRtt);
    sent.add({}, 30, start + 200ms);
    EXPECT_TRUE(std::holds_alternative<SentFrames::TooLate>(sent.lost(21, start + 200ms, kRtt)));
    EXPECT_FALSE(sent.take_break()) << "the frame lost was before the keyframe";
    EXPECT_FALSE(sent.last_is_broken());
    sent.lost(22, start + 200ms, kRtt);
    EXPECT_TRUE(sent.take_break()) << "the keyframe itself";
  }
}

}  // namespace
}  // namespace dorvik::host
