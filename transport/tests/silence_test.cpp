// The rules of a connection's silences, handed the time.
#include <gtest/gtest.h>

#include "transport/src/silence_watch.h"

namespace dorvik::transport {
namespace {

using namespace std::chrono_literals;

constexpr Duration kProbeTimeout = 100ms;

enum class Step {
  /// Packets go out that await the peer's acknowledgement.
  Send,
  /// The peer is heard, and has acknowledged everything.
  Hear,
  /// The peer is heard, but something of ours still awaits it.
  HearSome,
  /// The selected route answers a probe.
  Pong,
  /// The alarm asks what is due.
  Look,
};

/// What a step made the watch tell, as words, and its next due time.
std::string outcome(SilenceWatch& watch, Step step, Instant now) {
  std::string told;
  const auto say = [&told](bool what, std::string_view word) {
    if (!what) return;
    if (!told.empty()) told += ' ';
    told += word;
  };
  switch (step) {
    case Step::Send:
      watch.on_sent(true, now);
      break;
    case Step::Hear:
    case Step::HearSome:
      say(watch.on_heard(step == Step::HearSome, kProbeTimeout, now), "over");
      break;
    case Step::Pong:
      watch.on_route_answered(kProbeTimeout, now);
      break;
    case Step::Look:
      say(watch.take_silence(kProbeTimeout, now), "silent");
      say(watch.take_quiet(kProbeTimeout, now), "quiet");
      break;
  }
  say(watch.resume_pending(), "resume");
  watch.resumed();
  return told;
}

TEST(SilenceWatch, TellsOfEachSilenceAndQuietOnceAndResumesOnceInEach) {
  const struct {
    int at;
    Step step;
    std::string_view told;
    int next_due;
  } steps[] = {
      {0, Step::Look, "", -1},
      {0, Step::Send, "", 100},
      {99, Step::Look, "", 100},
      {100, Step::Look, "silent", -1},
      {150, Step::Look, "", -1},
      // The silence ends, and the session resumes at once.
      {180, Step::Hear, "over resume", 280},
      {279, Step::Look, "", 280},
      // Nothing awaits the peer, but it has said nothing for a probe time-out.
      {280, Step::Look, "quiet", -1},
      {400, Step::Look, "", -1},
      // A short wait for an answer is no silence, and one that goes on is counted from the answer.
      {400, Step::Send, "", 500},
      {450, Step::HearSome, "", 550},
      {550, Step::Look, "silent quiet", -1},
      // The selected route answers first, so the session resumes before the peer is heard.
      {560, Step::Pong, "resume", -1},
      {570, Step::Pong, "", -1},
      {600, Step::Hear, "over", 700},
      // A pong while nothing is amiss changes nothing.
      {610, Step::Pong, "", 700},
      {620, Step::Send, "", 700},
      {690, Step::Pong, "", 700},
  };
  SilenceWatch watch;
  for (const auto& [at, step, told, next_due] : steps) {
    const Instant now = Instant{} + std::chrono::milliseconds(at);
    EXPECT_EQ(outcome(watch, step, now), told) << at;
    const Instant due = next_due < 0 ? kNever : Instant{} + std::chrono::milliseconds(next_due);
    EXPECT_EQ(watch.next_due(kProbeTimeout), due) << at;
  }
  const Silence longest = watch.take_longest(Instant{} + 700ms).value();
  EXPECT_EQ(longest.from, Instant{});
  EXPECT_EQ(longest.length(), 180ms);
}

TEST(SilenceWatch, EndsASilenceAtTheFirstSignOfThePeerOnceForEach) {
  const auto at = [](int milliseconds) {
    return Instant{} + std::chrono::milliseconds(milliseconds);
  };
  SilenceWatch watch;
  watch.on_sent(true, at(0));
  EXPECT_FALSE(watch.on_peer_probe(kProbeTimeout, at(50))) << "no silence yet";
  EXPECT_EQ(watch.last_ended(), std::nullopt);

  EXPECT_EQ(watch.unanswered_since(), at(0));
  EXPECT_TRUE(watch.on_peer_probe(kProbeTimeout, at(300)));
  EXPECT_EQ(watch.last_ended(), (Silence{at(0), at(300)}));
  EXPECT_EQ(watch.unanswered_since(), std::nullopt) << "the probe has ended the wait";
  EXPECT_FALSE(watch.on_peer_probe(kProbeTimeout, at(310)));
  watch.on_heard(true, kProbeTimeout, at(340));
  EXPECT_EQ(watch.last_ended(), (Silence{at(0), at(300)})) << "the packet after the probe";

  // The next silence is counted from that packet, and a packet ends it when no probe came first.
  watch.on_heard(false, kProbeTimeout, at(500));
  EXPECT_EQ(watch.last_ended(), (Silence{at(340), at(500)}));
  watch.on_sent(true, at(600));
  watch.on_heard(false, kProbeTimeout, at(650));
  EXPECT_EQ(watch.last_ended(), (Silence{at(340), at(500)})) << "shorter than a probe time-out";
}

}  // namespace
}  // namespace dorvik::transport
