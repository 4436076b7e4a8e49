#include "host/src/video/sent_frames.h"

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

constexpr Duration kRtt = 20ms;

TEST(SentFrames, OffersALostFragmentAgainWhileItsFrameIsOfUse) {
  const struct {
    bool is_keyframe;
    Duration lost_after;
    bool offered;
  } cases[] = {
      {false, 79ms, true},
      {false, 80ms, false},
      {true, 169ms, true},
      {true, 170ms, false},
  };
  for (const auto& [is_keyframe, lost_after, offered] : cases) {
    SentFrames sent;
    const Instant start = Instant{} + 1h;
    sent.start(is_keyframe, start, kRtt);
    sent.add({1}, 10, start);
    sent.add({2}, 11, start + 5ms);
    const SentFrames::Fragment* fragment = sent.lost(10, start + 5ms + lost_after, kRtt);
    EXPECT_EQ(fragment != nullptr, offered) << is_keyframe << " " << to_milliseconds(lost_after);
    if (fragment) {
      EXPECT_EQ(fragment->datagram, Bytes{1});
    }
  }
}

TEST(SentFrames, FollowsARepeatAndForgetsOldFramesButTheLast) {
  SentFrames sent;
  const Instant start = Instant{} + 1h;
  sent.start(true, start, kRtt);
  sent.add({1}, 1, start);
  sent.lost(1, start + 10ms, kRtt)->number = 7;
  EXPECT_EQ(sent.lost(1, start + 10ms, kRtt), nullptr);
  EXPECT_NE(sent.lost(7, start + 10ms, kRtt), nullptr);
  EXPECT_TRUE(sent.take_keyframe_loss());
  EXPECT_FALSE(sent.take_keyframe_loss());

  sent.start(false, start + 1s, kRtt);
  sent.add({2}, 8, start + 1s);
  EXPECT_EQ(sent.lost(7, start + 1s, kRtt), nullptr);
  EXPECT_EQ(std::ranges::distance(sent.kept()), 1);
  EXPECT_EQ(sent.kept().begin()->number, 8U) << "kept however old it grows";
  sent.start(false, start + 1h, kRtt);
  EXPECT_TRUE(std::ranges::empty(sent.kept()));
}

}  // namespace
}  // namespace dorvik::host
