// Sessions as a peer meets them.
#include <future>

#include "host/tests/support/quic_fixture.h"

namespace dorvik::host {
namespace {

using Kind = proto::MessageKind;
using test::hello;
using test::kKeyDown;
using test::must;
using test::ScriptedPeer;
using test::TestHost;
using testing::ElementsAre;
using testing::IsEmpty;

enum class Road { Invite, Request };

class SessionOverQuic : public test::QuicTest {
 protected:
  /// Takes a stranger as far as the prompt.
  static PairingPrompt knock(Road road, TestHost& host, ScriptedPeer& peer) {
    peer.send(hello());
    std::optional<std::string> code;
    if (road == Road::Invite) {
      // The id in the message is a claim; the one that counts is the handshake's.
      peer.send(proto::Pair{must(host.hub().open_pairing_invite()).token, std::string(64, 'f')});
      peer.expect<proto::Hello>();
    } else {
      peer.send(test::pair_request(peer.node()));
      code = proto::pairing_code(peer.node().bytes, host.address().id.bytes, test::kViewerNonce,
                                 peer.expect<proto::PairNonce>().nonce);
      peer.send(proto::PairNonce{test::kViewerNonce});
    }
    PairingPrompt prompt = host.next_prompt();
    EXPECT_EQ(prompt.name, "Tablet");
    EXPECT_EQ(prompt.fingerprint, proto::fingerprint_text(to_text(peer.node())));
    EXPECT_EQ(prompt.code, code);
    return prompt;
  }

  /// The peer is closed without another word, and has left no trace.
  static void expect_kept_out(TestHost& host, ScriptedPeer& peer) {
    EXPECT_THAT(peer.kinds_until_closed(), IsEmpty());
    EXPECT_FALSE(peer.receive_frame());
    EXPECT_THAT(host.saved_devices(), IsEmpty());
    EXPECT_THAT(host.take_input(), IsEmpty());
    EXPECT_THAT(host.take_statuses(), IsEmpty());
  }

  static void watch_display(ScriptedPeer& peer, std::uint32_t id = 1) {
    peer.send(proto::SelectDisplay{id});
    EXPECT_EQ(must(peer.receive_frame()).header.display_id, id);
  }
};

TEST_F(SessionOverQuic, AnAllowedDeviceIsSavedSeesTheScreenAndNeedsNoPromptAgain) {
  for (const Road road : {Road::Invite, Road::Request}) {
    TestHost host;
    const test::PeerOptions device;
    ScriptedPeer peer(host.address(), device);
    PairingPrompt prompt = knock(road, host, peer);
    EXPECT_THAT(host.saved_devices(), IsEmpty());

    prompt.reply.send(PairingDecision::Allow);
    if (road == Road::Request) peer.expect<proto::Hello>();
    EXPECT_EQ(peer.expect<proto::Paired>().ticket, host.ticket());
    expect_admission(peer);
    EXPECT_THAT(host.saved_devices(), ElementsAre(to_text(peer.node())));
    EXPECT_EQ(host.next_status(), "Connected: Tablet");
    watch_display(peer);
    peer.send(proto::Text{std::string(10'000, 'a')});
    EXPECT_TRUE(answers_ping(peer));

    host.restart();
    ScriptedPeer again(host.address(), device);
    greet(again);
  }
}

TEST_F(SessionOverQuic, ADeniedDeviceGetsNothing) {
  for (const Road road : {Road::Invite, Road::Request}) {
    TestHost host;
    ScriptedPeer peer(host.address());
    knock(road, host, peer).reply.send(PairingDecision::Deny);
    expect_kept_out(host, peer);
    EXPECT_EQ(peer.close_code(), 0);
  }
  EXPECT_TRUE(logs("pairing not confirmed on the PC, closing name=Tablet"));
  EXPECT_TRUE(logs("pairing request denied on the PC, closing name=Tablet"));
}

// Takes the whole minute, which also shows that neither the watchdog nor the connection's idle
// limit cuts a prompt short.
TEST_F(SessionOverQuic, AnUnansweredPromptIsTakenBack) {
  TestHost hosts[2];
  ScriptedPeer requesting(hosts[0].address());
  ScriptedPeer invited(hosts[1].address());
  const PairingPrompt with_code = knock(Road::Request, hosts[0], requesting);
  const PairingPrompt without_code = knock(Road::Invite, hosts[1], invited);

  const Wakeup taken_back;
  with_code.reply.watch(taken_back);
  EXPECT_TRUE(taken_back.block_until(test::patiently() + 60s));
  EXPECT_TRUE(without_code.reply.closed());
  expect_kept_out(hosts[0], requesting);
  expect_kept_out(hosts[1], invited);
  EXPECT_TRUE(logs("pairing request unanswered, closing name=Tablet"));
  EXPECT_TRUE(logs("pairing not confirmed on the PC, closing name=Tablet"));
}

TEST_F(SessionOverQuic, AnAbandonedPromptIsTakenBack) {
  for (const Road road : {Road::Invite, Road::Request}) {
    TestHost host;
    ScriptedPeer peer(host.address());
    const PairingPrompt prompt = knock(road, host, peer);
    peer.close();
    EXPECT_TRUE(test::eventually([&] { return prompt.reply.closed(); }));
    expect_kept_out(host, peer);
  }
  EXPECT_TRUE(logs("left during the pairing prompt"));
}

TEST_F(SessionOverQuic, AnInvitedDeviceThatLeavesIsNotSavedWhenAllowed) {
  TestHost host;
  ScriptedPeer peer(host.address());
  PairingPrompt prompt = knock(Road::Invite, host, peer);
  peer.send(proto::Ping{});
  peer.close();
  ASSERT_TRUE(logs("left during the pairing prompt"));
  EXPECT_TRUE(prompt.reply.closed());
  EXPECT_FALSE(prompt.reply.send(PairingDecision::Allow));
  expect_kept_out(host, peer);
}

TEST_F(SessionOverQuic, WhatAnInvitedDeviceSaysEarlyWaitsForTheUser) {
  for (const auto decision : {PairingDecision::Deny, PairingDecision::Allow}) {
    TestHost host;
    ScriptedPeer peer(host.address());
    peer.send(hello());
    Bytes early = must(encode_message(proto::Pair{must(host.hub().open_pairing_invite()).token}));
    append(early, must(encode_message(kKeyDown)));
    for (const proto::Message& message : test::every_message()) {
      append(early, must(encode_message(message)));
    }
    peer.send_bytes(early);
    peer.expect<proto::Hello>();
    PairingPrompt prompt = host.next_prompt();
    EXPECT_THAT(host.take_input(), IsEmpty());

    prompt.reply.send(decision);
    if (decision == PairingDecision::Deny) {
      expect_kept_out(host, peer);
    } else {
      EXPECT_EQ(host.next_input(), InputItem(Input{kKeyDown, true}));
    }
  }
}

TEST_F(SessionOverQuic, AnyMessageOutOfTurnBeforeAdmissionCloses) {
  const struct {
    std::vector<Kind> in_turn;
    std::string_view logged;
    std::function<void(ScriptedPeer&)> reach;
  } stages[] = {
      {{Kind::Hello}, "unpaired peer sent this", [](ScriptedPeer&) {}},
      {{Kind::Pair, Kind::PairRequest},
       "unpaired peer sent this",
       [](ScriptedPeer& peer) { peer.send(hello()); }},
      {{Kind::PairNonce},
       "unpaired peer sent this",
       [](ScriptedPeer& peer) {
         peer.send(hello());
         peer.send(test::pair_request(peer.node()));
         peer.expect<proto::PairNonce>();
       }},
      {{},
       "sent during the pairing prompt",
       [](ScriptedPeer& peer) {
         peer.send(hello());
         peer.send(test::pair_request(peer.node()));
         peer.expect<proto::PairNonce>();
         peer.send(proto::PairNonce{test::kViewerNonce});
       }},
  };
  for (const auto& [in_turn, logged, reach] : stages) {
    for (const proto::Message& message : test::every_message()) {
      if (std::ranges::count(in_turn, kind_of(message)) > 0) continue;
      const std::string line = fmt::format("{}, closing kind={}\n", logged, kind_of(message));
      SCOPED_TRACE(line);
      const std::size_t before = times_logged(line);
      TestHost host;
      ScriptedPeer peer(host.address());
      reach(peer);
      peer.send(message);
      expect_kept_out(host, peer);
      EXPECT_EQ(times_logged(line), before + 1);
    }
  }
}

TEST_F(SessionOverQuic, AWrongTokenRaisesNoPrompt) {
  TestHost host({.locality = shared::Locality::Remote});
  must(host.hub().open_pairing_invite());
  ScriptedPeer peer(host.address());
  peer.send(hello());
  peer.send(proto::Pair{std::string(32, '0')});
  expect_kept_out(host, peer);
  EXPECT_THAT(host.take_prompts(), IsEmpty());
  EXPECT_TRUE(logs("pairing failed, closing outcome=Rejected"));
}

TEST_F(SessionOverQuic, AStrangerFromAfarIsNotEvenHeard) {
  TestHost host({.locality = shared::Locality::Remote});
  ScriptedPeer peer(host.address());
  peer.send(hello());
  expect_kept_out(host, peer);
  EXPECT_EQ(peer.close_code(), 0);
  EXPECT_EQ(times_logged("dorvik_host::session"), 1);
  EXPECT_TRUE(logs("unknown peer, no pairing offer or request, closing node="));
}

TEST_F(SessionOverQuic, VersionsAreNegotiated) {
  for (const auto& [offered, spoken] : {std::pair(13, 13), {14, 14}, {15, 14}}) {
    TestHost host;
    const auto peer = approved(host);
    peer->send(hello("Tablet", offered));
    const proto::Hello greeting{host.hub().profile().device_id, "Study PC",
                                static_cast<std::uint16_t>(spoken), proto::Role::Host};
    EXPECT_EQ(peer->expect<proto::Hello>(), greeting);
    peer->expect<proto::DisplayList>();
    if (spoken == 14) peer->expect<proto::HostInfo>();
    peer->send(kKeyDown);
    EXPECT_TRUE(answers_ping(*peer));
    EXPECT_EQ(host.next_input(), InputItem(Input{kKeyDown, spoken == 14}));
  }
}

TEST_F(SessionOverQuic, OnlyAnApprovedDeviceIsToldThatItIsTooOld) {
  TestHost host;
  ScriptedPeer stranger(host.address());
  stranger.send(hello("Tablet", 12));
  expect_kept_out(host, stranger);

  const auto peer = approved(host);
  peer->send(hello("Tablet", 12));
  EXPECT_EQ(peer->expect<proto::Hello>().protocol_version, 14);
  EXPECT_THAT(peer->kinds_until_closed(), IsEmpty());
  EXPECT_THAT(host.take_statuses(), IsEmpty());
  EXPECT_TRUE(logs("client speaks another protocol version, closing version=12", 2));
}

TEST_F(SessionOverQuic, PauseStopsTheVideoAndResumeStartsItAfresh) {
  TestHost host;
  const auto peer = approved(host);
  greet(*peer);
  watch_display(*peer, 2);
  peer->send(proto::Pause{});
  EXPECT_EQ(host.next_input(), InputItem(ReleaseAll{}));
  EXPECT_TRUE(logs("stopped streaming display=2"));

  peer->send(proto::Resume{});
  proto::VideoFrameHeader header;
  do header = must(peer->receive_frame()).header;
  while (!header.is_keyframe);
  EXPECT_EQ(header.sequence, 1);
  EXPECT_EQ(header.display_id, 2);
  EXPECT_THAT(host.take_statuses(),
              ElementsAre("Connected: Tablet", "Paused: Tablet", "Connected: Tablet"));
}

TEST_F(SessionOverQuic, AScreenThatCannotBeStreamedIsExplained) {
  TestHost host({.capture_runner = [](CaptureJob& job) { job.report_failure({"no encoder"}); }});
  const auto peer = approved(host);
  greet(*peer);
  peer->send(proto::SelectDisplay{1});
  EXPECT_EQ(peer->expect<proto::Notice>().text, "The PC can't stream its screen: no encoder");
  EXPECT_THAT(peer->expect<proto::DisplayList>().displays, testing::SizeIs(1));
}

TEST_F(SessionOverQuic, AViewerIsAnsweredWhileTheScreenIsSlowToBeListedForAnother) {
  std::atomic<bool> slow = false;
  std::promise<void> answer;
  const std::shared_future<void> answered = answer.get_future().share();
  TestHost host({.list_displays = [&slow, answered] {
    if (slow) answered.wait();
    return std::vector<proto::DisplayInfo>{{1, "Display", 800, 600, 1, true}};
  }});
  const auto watching = approved(host);
  greet(*watching);

  slow = true;
  const auto arriving = approved(host);
  arriving->send(hello("Phone"));
  watching->send(proto::Ping{.nonce = 5});
  auto reply = watching->receive();
  if (reply && std::holds_alternative<proto::ControlTakenOver>(*reply)) reply = watching->receive();
  EXPECT_TRUE(reply && std::holds_alternative<proto::Pong>(*reply));
  answer.set_value();
  arriving->expect<proto::Hello>();
  EXPECT_EQ(arriving->expect<proto::DisplayList>().displays.at(0).pixel_width, 800);
}

TEST_F(SessionOverQuic, TheLatestViewerTakesOver) {
  TestHost host;
  const auto first = approved(host);
  greet(*first, "First");
  watch_display(*first);
  const auto second = approved(host);
  greet(*second, "Second");

  EXPECT_EQ(first->expect<proto::ControlTakenOver>().by, "Second");
  first->send(kKeyDown);
  EXPECT_EQ(first->close_code(), 0);
  watch_display(*second);
  EXPECT_THAT(host.take_input(), ElementsAre(ReleaseAll{}));
  EXPECT_THAT(host.take_statuses(), ElementsAre("Connected: First", "Connected: Second"));
  EXPECT_TRUE(logs("viewer{session=0}: dorvik_host::session: control taken over by=Second"));
  EXPECT_TRUE(logs("viewer{session=1}: dorvik_host::session: hello name=Second"));
}

TEST_F(SessionOverQuic, ForgettingCutsAViewerOffAndHoldsAfterARestart) {
  TestHost host({.pairing_requests_enabled = false});
  const test::PeerOptions device;
  const auto peer = approved(host, device);
  host.approve({{1}});
  greet(*peer);
  watch_display(*peer);

  host.hub().forget_all_devices();
  EXPECT_EQ(peer->close_code(), 0);
  EXPECT_THAT(host.take_input(), ElementsAre(ReleaseAll{}));
  EXPECT_THAT(host.take_statuses(), ElementsAre("Connected: Tablet", "Ready"));
  EXPECT_TRUE(logs("forgot every device count=2"));
  EXPECT_TRUE(logs("device forgotten, closing"));

  host.restart();
  ScriptedPeer again(host.address(), device);
  again.send(hello());
  expect_kept_out(host, again);
}

TEST_F(SessionOverQuic, TheKeysOfAViewerThatVanishesAreReleased) {
  TestHost host;
  const auto peer = approved(host, {.settings = {.idle_timeout = 4s}});
  greet(*peer);
  peer->send(kKeyDown);
  EXPECT_EQ(host.next_input(), InputItem(Input{kKeyDown, true}));

  peer->vanish();
  EXPECT_EQ(host.next_input(), InputItem(ReleaseAll{}));
  EXPECT_TRUE(logs("session ended: read: "));
}

TEST_F(SessionOverQuic, AViewerThatStopsReadingIsHeldBackAndThenGivenUp) {
  TestHost host;
  const auto peer = approved(host, {.settings = {.stream_receive_window = 1024}});
  greet(*peer);
  const Bytes ping = must(encode_message(proto::Ping{}));
  Bytes flood;
  while (flood.size() < 4'000'000) append(flood, ping);

  EXPECT_FALSE(peer->send_bytes(flood));
  EXPECT_TRUE(logs("the peer stopped reading, closing"));
  EXPECT_EQ(host.next_input(), InputItem(ReleaseAll{}));
}

TEST_F(SessionOverQuic, AViewerThatReadsLateLosesNothing) {
  const std::string long_name(60'000, 'x');
  const std::vector<proto::DisplayInfo> displays(16, {1, long_name, 640, 480, 1, true});
  TestHost host({.displays = displays});
  const auto peer = approved(host, {.settings = {.stream_receive_window = 65'536}});
  peer->send(hello());
  peer->send(proto::KeyboardLayout{"us"});
  EXPECT_EQ(host.next_status(), "Connected: Tablet");

  peer->expect<proto::Hello>();
  EXPECT_TRUE(peer->expect<proto::DisplayList>().displays == displays);
  peer->expect<proto::HostInfo>();
  EXPECT_EQ(peer->expect<proto::KeyboardLayout>().id, "");
}

}  // namespace
}  // namespace dorvik::host
