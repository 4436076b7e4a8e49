#include "viewer/src/session/state.h"

#include "base/tests/support/support.h"
#include "proto/src/debug_text.h"
#include "proto/src/fragment.h"
#include "proto/src/pairing.h"
#include "transport/src/ticket.h"

namespace dorvik::viewer {
namespace {

using proto::DisplayList;
using proto::Message;
using proto::RequestKeyframe;
using test::failure_of;
using test::must;
using Events = std::vector<SessionEvent>;

const transport::NodeId kHost = transport::SecretKey({1}).node_id();
const transport::NodeId kViewer = transport::SecretKey({2}).node_id();
const proto::Hello kOurHello{{9}, "Laptop", 14, proto::Role::Client};
const proto::Hello kHostHello{{}, "Study", 14, proto::Role::Host};
const DisplayList kDisplays{{{.id = 7}, {.id = 3, .is_main = true}}};
const proto::Nonce kOurNonce{4};
const proto::Nonce kHostNonce{5};
const Bytes kPicture(30, 0xAB);
const event::VideoFrame kShown{.data = kPicture};
const std::string kUnreadable = "That computer sent something unreadable: ";
/// Before the first round trip has been measured.
constexpr Duration kGrace = 30ms;

std::string texts(const std::vector<Message>& messages) {
  std::string text;
  for (const Message& message : messages) text += debug_text(message) + "\n";
  return text;
}

#define EXPECT_SENT(...) EXPECT_EQ(texts(state.take_outgoing()), texts({__VA_ARGS__}))
#define EXPECT_RAISED(...) EXPECT_EQ(state.take_events(), (Events{__VA_ARGS__}))

struct Session : testing::Test {
  /// Both clocks start at 0.
  ClockReading now;
  SessionState state{kHost, kOurHello.name, kOurHello.device_id, now.instant};
  std::uint32_t next_message_id = 0;

  void advance(Duration time) { now = {now.unix_micros + to_micros(time), now.instant + time}; }
  StepResult from_host(Message message) { return state.handle_host_message(message, now); }
  StepResult from_app(SessionCommand command) { return state.handle_session_command(command, now); }

  void discard_output() {
    state.take_outgoing();
    state.take_events();
  }

  /// Whether the tick a second from now asks for a keyframe.
  bool next_tick_asks() {
    advance(1s);
    must(state.session_tick(now));
    return texts(state.take_outgoing()).contains("RequestKeyframe");
  }

  std::vector<Bytes> fragments_of(const Message& message) {
    return must(proto::fragment_frame(must(encode_message(message)), next_message_id++, 30));
  }

  void by_datagrams(const Message& message) {
    for (const Bytes& datagram : fragments_of(message)) state.handle_datagram(datagram, now);
  }

  static Message frame(bool keyframe, std::uint32_t display = 3, std::uint64_t pts = 0) {
    return proto::VideoFrame{{display, 0, pts, keyframe}, kPicture};
  }

  /// Of display 3, told apart by its pixels.
  static Message picture(bool keyframe, std::uint8_t fill) {
    return proto::VideoFrame{{3, 0, 0, keyframe}, Bytes(30, fill)};
  }
  static event::VideoFrame shown(std::uint8_t fill) { return {.data = Bytes(30, fill)}; }

  /// A Pong that measures a round trip of `rtt`.
  proto::Pong pong(Duration rtt) const {
    return {0, now.unix_micros - to_micros(rtt), now.unix_micros};
  }

  /// A frame that never comes whole, and the request for a keyframe that its loss makes.
  void lose_a_frame() {
    next_message_id += 1;
    by_datagrams(frame(false));
    advance(kGrace);
    state.handle_deadline(now);
    EXPECT_RAISED(event::FramesLost{1});
    EXPECT_SENT(RequestKeyframe{});
  }

  /// Let in and showing display 3, a second after the last request for a keyframe.
  void go_live() {
    must(from_host(kDisplays));
    by_datagrams(frame(true));
    advance(1s);
    discard_output();
  }

  void reach_the_code() {
    state.start_pairing(kViewer, kOurNonce);
    must(from_host(proto::PairNonce{kHostNonce}));
    discard_output();
  }
};

TEST_F(Session, GreetsAndTakesTheFirstNameOfAHostOfItsOwnVersion) {
  EXPECT_SENT(kOurHello);
  must(from_host(kHostHello));
  must(from_host(proto::Hello{.name = "Other", .protocol_version = 14}));
  EXPECT_RAISED(event::Connected{"Study"});
  EXPECT_EQ(failure_of(from_host(proto::Hello{.protocol_version = 15})),
            "Update Tessary on that computer: it speaks protocol 15 and this viewer needs 14.");
}

TEST_F(Session, OnlyAnswersPingsAndShowsNoticesUntilItIsLetIn) {
  discard_output();
  advance(1h);
  must(from_host(proto::HostInfo{}));
  must(from_host(proto::Wallpaper{}));
  must(from_app(command::Send{proto::Pause{}}));
  must(from_app(command::SelectDisplay{3}));
  must(from_app(command::RequestKeyframe{now.instant}));
  must(from_app(command::ConfirmPairCode{}));
  must(from_host(proto::Ping{5, 6}));
  must(from_host(proto::Notice{"wait"}));
  advance(1h);
  must(state.session_tick(now));
  EXPECT_SENT(proto::Pong{5, 6, to_micros(1h)});
  EXPECT_RAISED(event::Notice{"wait"});

  const proto::HostInfo info{.os = proto::HostOs::Windows};
  must(from_host(DisplayList{}));
  must(from_host(info));
  must(from_host(proto::HostInfo{}));
  must(from_host(proto::Wallpaper{}));
  must(from_app(command::Send{proto::Resume{}}));
  by_datagrams(frame(true));
  EXPECT_SENT(proto::Ping{1, to_micros(2h)}, proto::Resume{});
  EXPECT_RAISED(event::HostOs{proto::HostOs::Windows}, event::Message{info},
                event::Message{proto::HostInfo{}}, event::Message{proto::Wallpaper{}});
}

TEST_F(Session, ChoosesTheSameDisplayElseTheMainOneElseTheFirst) {
  discard_output();
  must(from_host(kDisplays));
  EXPECT_SENT(proto::Ping{1, 0}, proto::SelectDisplay{3}, RequestKeyframe{});
  EXPECT_RAISED(event::DisplayChosen{kDisplays.displays, 3});

  must(from_app(command::SelectDisplay{8}));
  must(from_app(command::SelectDisplay{7}));
  EXPECT_SENT(proto::SelectDisplay{7}, RequestKeyframe{});
  EXPECT_RAISED(event::DisplayChosen{kDisplays.displays, 7});

  const std::pair<DisplayList, std::uint32_t> lists[] = {
      {kDisplays, 7},
      {{{{.id = 1}, {.id = 9, .is_main = true}}}, 9},
      {{{{.id = 2}, {.id = 1}}}, 2}};
  for (const auto& [list, chosen] : lists) {
    must(from_host(list));
    EXPECT_SENT(proto::SelectDisplay{chosen}, RequestKeyframe{});
    EXPECT_RAISED(event::DisplayChosen{list.displays, chosen});
  }
}

TEST_F(Session, DeliversTheChosenDisplayFromItsFirstKeyframe) {
  go_live();
  must(from_app(command::SelectDisplay{7}));
  discard_output();
  by_datagrams(frame(true, 3));
  by_datagrams(frame(false, 7));
  EXPECT_RAISED();
  by_datagrams(frame(true, 7));
  by_datagrams(frame(false, 7));
  EXPECT_RAISED(kShown, kShown);
  EXPECT_FALSE(next_tick_asks());
}

TEST_F(Session, HoldsFramesBehindOneThatLacksAFragmentAndDecodesThemInOrder) {
  go_live();
  const auto first = fragments_of(picture(false, 1));
  for (std::size_t index = 1; index < first.size(); ++index)
    state.handle_datagram(first[index], now);
  by_datagrams(picture(false, 2));
  by_datagrams(picture(false, 3));
  EXPECT_RAISED();
  EXPECT_EQ(state.next_deadline(), now.instant + kGrace);

  advance(kGrace - 1ms);
  state.handle_datagram(first[0], now);
  EXPECT_RAISED(shown(1), shown(2), shown(3));
  EXPECT_EQ(state.next_deadline(), std::nullopt);
  EXPECT_SENT();
}

TEST_F(Session, ShowsAWholeKeyframeAtOnceThoughAnOlderFrameLacksAFragment) {
  go_live();
  state.handle_datagram(fragments_of(picture(false, 1)).back(), now);
  by_datagrams(picture(false, 2));
  by_datagrams(picture(true, 3));
  EXPECT_RAISED(event::FramesLost{2}, shown(3));
  EXPECT_EQ(state.next_deadline(), std::nullopt);
  EXPECT_SENT();
}

TEST_F(Session, GivesUpAFrameAtTheEndOfItsGraceAndAsksForOneKeyframe) {
  go_live();
  const auto lacking = [this](std::uint8_t fill) {
    const auto fragments = fragments_of(picture(false, fill));
    state.handle_datagram(fragments.back(), now);
  };
  lacking(1);
  by_datagrams(picture(false, 2));
  const auto third = fragments_of(picture(false, 3));
  state.handle_datagram(third[0], now);
  advance(kGrace);
  state.handle_deadline(now);
  EXPECT_RAISED(event::FramesLost{1});
  EXPECT_SENT(RequestKeyframe{});

  // The host sent these before it heard the request.
  by_datagrams(picture(false, 4));
  advance(kGrace);
  EXPECT_EQ(state.next_deadline(), now.instant);
  state.handle_deadline(now);
  EXPECT_RAISED(event::FramesLost{1});
  EXPECT_SENT();
  // These it may have sent after; its keyframe may be among the lost, but too soon to tell.
  lacking(5);
  by_datagrams(picture(false, 6));
  advance(kGrace);
  state.handle_deadline(now);
  EXPECT_RAISED(event::FramesLost{1});
  EXPECT_SENT();
  EXPECT_EQ(state.next_deadline(), now.instant - 2 * kGrace + 500ms);

  advance(100ms);
  by_datagrams(picture(true, 7));
  EXPECT_RAISED(shown(7));
  EXPECT_EQ(state.next_deadline(), std::nullopt);
  EXPECT_FALSE(next_tick_asks());
}

TEST_F(Session, RepeatsARequestThatASecondHasNotAnswered) {
  go_live();
  lose_a_frame();
  advance(999ms);
  must(state.session_tick(now));
  EXPECT_FALSE(texts(state.take_outgoing()).contains("RequestKeyframe"));
  EXPECT_TRUE(next_tick_asks());
  by_datagrams(frame(true));
  EXPECT_FALSE(next_tick_asks());
}

TEST_F(Session, AsksAgainAtOnceWhenTheHostIsHeardAfterASilenceThatMayHaveLostTheRequest) {
  go_live();
  lose_a_frame();
  advance(300ms);
  must(from_host(pong(0ms)));
  EXPECT_SENT(RequestKeyframe{});
  by_datagrams(frame(true));
  advance(1s);
  discard_output();

  lose_a_frame();
  advance(50ms);
  must(from_host(pong(0ms)));
  EXPECT_SENT() << "heard soon after, so the keyframe is on its way";
  advance(300ms);
  must(from_host(pong(0ms)));
  EXPECT_SENT() << "it had the request before it fell silent";
  advance(200ms);
  must(state.session_tick(now));
  EXPECT_FALSE(texts(state.take_outgoing()).contains("RequestKeyframe"));
}

TEST_F(Session, AsksAtOnceWhenAfterASilenceTheHostSendsANewerFrameThanOneUnderWay) {
  go_live();
  const auto cut_short = fragments_of(picture(false, 1));
  state.handle_datagram(cut_short[0], now);
  advance(1ms);
  // The decoder's, which the silence makes doubtful too: one request answers both.
  must(from_app(command::RequestKeyframe{now.instant}));
  EXPECT_SENT(RequestKeyframe{});
  advance(300ms);
  const auto keyframe = fragments_of(picture(true, 2));
  state.handle_datagram(keyframe[0], now);
  EXPECT_SENT(RequestKeyframe{});
  for (std::size_t index = 1; index < keyframe.size(); ++index)
    state.handle_datagram(keyframe[index], now);
  EXPECT_RAISED(event::FramesLost{1}, shown(2));
  EXPECT_EQ(state.next_deadline(), std::nullopt);
}

TEST_F(Session, GivesAFrameAGraceThatAPingWhichWaitedOutADropoutDoesNotLengthen) {
  go_live();
  for (const Duration rtt : {10ms, 12ms, 400ms}) must(from_host(pong(rtt)));
  discard_output();
  state.handle_datagram(fragments_of(picture(false, 1)).back(), now);
  by_datagrams(picture(false, 2));
  EXPECT_EQ(state.next_deadline(), now.instant + 12ms + kGrace);
}

TEST_F(Session, NoticesThatTheLastFrameOfAStillScreenLostAFragment) {
  go_live();
  const std::vector<Bytes> fragments = fragments_of(frame(false));
  state.handle_datagram(fragments[0], now);
  EXPECT_FALSE(next_tick_asks());
  state.handle_datagram(fragments[1], now);
  EXPECT_FALSE(next_tick_asks()) << "it is still arriving";
  state.handle_datagram({1}, now);
  EXPECT_TRUE(next_tick_asks());
  EXPECT_RAISED();

  by_datagrams(frame(true));
  EXPECT_RAISED(event::FramesLost{1}, kShown);
  EXPECT_FALSE(next_tick_asks());
  EXPECT_FALSE(next_tick_asks());
}

TEST_F(Session, AsksOnTheDecodersBehalfUnlessAKeyframeHasComeSince) {
  go_live();
  must(from_app(command::RequestKeyframe{Instant{}}));
  EXPECT_SENT();
  must(from_app(command::RequestKeyframe{Instant{} + 1ns}));
  by_datagrams(frame(false));
  EXPECT_SENT(RequestKeyframe{});
  EXPECT_RAISED();
}

TEST_F(Session, TimesFramesByTheQuickestOfTheLastTenRoundTrips) {
  go_live();
  // The host's clock seems `ahead` of ours, or behind it.
  const auto pong = [this](std::uint64_t rtt, std::int64_t ahead) {
    const std::uint64_t sent = now.unix_micros - rtt;
    must(from_host(proto::Pong{0, sent, sent + rtt / 2 + ahead}));
    EXPECT_RAISED(event::Rtt{rtt});
  };
  const auto expect_local_time = [this](std::uint64_t local) {
    by_datagrams(frame(false, 3, 5000));
    EXPECT_RAISED(event::VideoFrame{local, kPicture});
  };
  const proto::Pong from_the_future{0, now.unix_micros + 1, 0};
  must(from_host(from_the_future));
  EXPECT_RAISED();

  pong(11, 1000);
  pong(50, -2000);
  for (int i = 0; i < 8; ++i) pong(50, 3000);
  expect_local_time(4000);
  pong(70, 0);
  expect_local_time(7000);
  must(from_host(from_the_future));
  EXPECT_RAISED(event::Rtt{70});
}

TEST_F(Session, PingsAndGivesUpAfterTwentySecondsOfSilence) {
  go_live();
  state.handle_datagram({1, 2, 3}, now);
  advance(20s);
  must(state.session_tick(now));
  EXPECT_SENT(proto::Ping{2, to_micros(21s)});
  advance(1us);
  EXPECT_EQ(failure_of(state.session_tick(now)), "That computer stopped answering.");
}

TEST_F(Session, TakesAHostThatDoesNotGreetItForOneThatHasForgottenItUnlessItIsPairing) {
  advance(3s);
  must(state.session_tick(now));
  advance(1s);
  EXPECT_THAT(failure_of(state.session_tick(now)),
              testing::HasSubstr("without letting this PC in"));
  state.present_invite("token");
  advance(1min);
  must(state.session_tick(now));
}

TEST_F(Session, TakesOneTicketWhenPairingAndOnlyThatOfTheDialledHost) {
  const proto::Paired genuine{transport::ticket_text({kHost})};
  must(from_host(genuine));
  EXPECT_RAISED();

  state.present_invite("token");
  EXPECT_SENT(kOurHello, proto::Pair{"token", ""});
  EXPECT_THAT(failure_of(from_host(proto::Paired{"junk"})),
              testing::StartsWith(kUnreadable + "paired: "));
  EXPECT_EQ(failure_of(from_host(proto::Paired{transport::ticket_text({kViewer})})),
            "That isn't the computer this PC paired with.");
  must(from_host(kHostHello));
  must(from_host(genuine));
  must(from_host(genuine));
  EXPECT_RAISED(event::Connected{"Study"}, event::Paired{"Study", genuine.ticket});
}

TEST_F(Session, ActsOnNothingUntilTheCodeIsConfirmed) {
  state.start_pairing(kViewer, kOurNonce);
  EXPECT_SENT(kOurHello, proto::PairRequest{proto::pairing_commitment(kViewer.bytes, kOurNonce)});
  must(from_app(command::ConfirmPairCode{}));
  must(from_host(proto::PairNonce{kHostNonce}));
  EXPECT_SENT(proto::PairNonce{kOurNonce});
  EXPECT_RAISED(
      event::PairCode{proto::pairing_code(kViewer.bytes, kHost.bytes, kOurNonce, kHostNonce)});

  const std::string ticket = transport::ticket_text({kHost});
  for (const Message& message :
       std::vector<Message>{kHostHello, proto::Paired{ticket}, kDisplays, proto::Ping{5, 6}}) {
    must(from_host(message));
  }
  by_datagrams(frame(true));
  must(from_app(command::Send{proto::Text{"secret"}}));
  must(state.session_tick(now));
  EXPECT_SENT();
  EXPECT_RAISED();

  must(from_app(command::ConfirmPairCode{}));
  EXPECT_SENT(proto::Ping{1, 0}, proto::SelectDisplay{3}, RequestKeyframe{}, proto::Pong{5, 6, 0});
  EXPECT_RAISED(event::Connected{"Study"}, event::Paired{"Study", ticket},
                event::DisplayChosen{kDisplays.displays, 3});
}

TEST_F(Session, WantsTheHostsNonceFirstAndOnce) {
  state.start_pairing(kViewer, kOurNonce);
  EXPECT_EQ(failure_of(from_host(kHostHello)), kUnreadable + "pairRequest: not the host's nonce");
  must(from_host(proto::PairNonce{}));
  EXPECT_EQ(failure_of(from_host(proto::PairNonce{})), kUnreadable + "pairRequest: out of order");
}

TEST_F(Session, HoldsThirtyTwoMessagesAndStopsAtTheFirstThatFails) {
  reach_the_code();
  must(from_host(proto::ControlTakenOver{"Tablet"}));
  for (int held = 1; held < 32; ++held) must(from_host(proto::Notice{}));
  EXPECT_EQ(failure_of(from_host(proto::Notice{})), kUnreadable + "pairRequest: out of order");
  EXPECT_EQ(failure_of(from_app(command::ConfirmPairCode{})), "Tablet took over that computer.");
  EXPECT_RAISED();
}

TEST_F(Session, IgnoresTheDatagramsOfAnUnconfirmedHost) {
  reach_the_code();
  by_datagrams(proto::Notice{"no video"});
  EXPECT_SENT();
  EXPECT_RAISED();
}

TEST_F(Session, HoldsEightMebibytes) {
  reach_the_code();
  const std::size_t overhead = must(encode_message(proto::Wallpaper{})).size();
  const proto::Wallpaper half{.data = Bytes((4 << 20) - overhead)};
  must(from_host(half));
  must(from_host(half));
  EXPECT_EQ(failure_of(from_host(proto::Pause{})), kUnreadable + "pairRequest: too much held");
}

TEST_F(Session, EndsAFloodOfWhatTheAppWouldHaveToQueue) {
  go_live();
  const auto taken_at_once = [&](const Message& message) {
    advance(1h);
    int taken = 0;
    while (taken < 10'000 && from_host(message)) ++taken;
    discard_output();
    return taken;
  };
  EXPECT_EQ(taken_at_once(proto::Ping{}), 10'000);
  for (const Message& message : {Message(proto::Notice{}), {proto::Pong{}}, {kDisplays}}) {
    EXPECT_NEAR(taken_at_once(message), 2400, 10);
  }
  EXPECT_EQ(taken_at_once(proto::Wallpaper{.data = Bytes(15 << 20)}), 3);
  EXPECT_EQ(failure_of(from_host(proto::Notice{})), kUnreadable + "a flood of messages");
}

TEST_F(Session, PutsUpWithATalkativeHostForEver) {
  for (int notice = 0; notice < 10'000; ++notice) {
    advance(100ms);
    must(from_host(proto::Notice{"still here"}));
  }
}

}  // namespace
}  // namespace dorvik::viewer
