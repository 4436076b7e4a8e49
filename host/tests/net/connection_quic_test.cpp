// The limits that hold before a session has admitted its peer, on real sockets.
#include <deque>

#include "base/tests/support/network.h"
#include "host/tests/support/quic_fixture.h"
#include "relay/tests/support/test_relay.h"

namespace dorvik::host {
namespace {

using test::hello;
using test::must;
using test::PacketFilter;
using test::ScriptedPeer;
using test::TestHost;

/// Loses what the host sends in a handshake, but not its short Retry and refusal packets.
PacketFilter stall_handshakes(const TestHost& host) {
  return PacketFilter(
      fmt::format("udp sport {} udp length > 300", host.address().direct.begin()->port));
}

std::string loopback(int number) { return fmt::format("127.0.0.{}", number); }

class ConnectionOverQuic : public test::QuicTest {
 protected:
  /// Waits for the first refusal, and counts them.
  static std::size_t count_refused(std::deque<ScriptedPeer>& crowd) {
    std::size_t refused = 0;
    test::eventually([&] {
      refused = std::ranges::count_if(crowd, [](ScriptedPeer& peer) {
        const auto handshake = peer.handshake(Clock::now());
        return !handshake && handshake.error().kind != transport::kDeadlinePassed;
      });
      return refused > 0;
    });
    return refused;
  }

  /// Connects a stranger, and waits until its session has heard it.
  ScriptedPeer& seat(TestHost& host, std::deque<ScriptedPeer>& seated,
                     const test::PeerOptions& options = {}) {
    const std::size_t before = times_logged("hello from an unpaired device");
    seated.emplace_back(host.address(), options).send(hello());
    EXPECT_TRUE(logs("hello from an unpaired device", before + 1));
    return seated.back();
  }

  /// The host may close so soon that the peer never sees the handshake confirmed.
  static bool is_cut_off(ScriptedPeer& peer) { return !peer.handshake() || peer.close_code() == 1; }

  /// Long enough never to pass on a slow machine.
  const AdmissionCaps patient_{.handshake_time = 10min};
};

TEST_F(ConnectionOverQuic, OneAddressGetsTwoHandshakesAtATime) {
  TestHost host({.caps = patient_});
  std::deque<ScriptedPeer> crowd;
  {
    const PacketFilter stalled = stall_handshakes(host);
    for (int attempt = 0; attempt < 3; ++attempt) crowd.emplace_back(host.address());
    EXPECT_EQ(count_refused(crowd), 1);
  }
  int connected = 0;
  for (ScriptedPeer& peer : crowd) connected += peer.handshake().has_value();
  EXPECT_EQ(connected, 2);
  // Their handshakes are over, so they no longer count.
  seat(host, crowd);
}

TEST_F(ConnectionOverQuic, SixteenStalledStrangersFillTheirPoolButNotAPairedDevicesPlace) {
  TestHost host({.caps = patient_});
  const test::PeerOptions device{.from = loopback(100)};
  greet(*approved(host, device));

  std::deque<ScriptedPeer> crowd;
  {
    const PacketFilter stalled = stall_handshakes(host);
    for (int number = 1; number <= 17; ++number) {
      crowd.emplace_back(host.address(), test::PeerOptions{.from = loopback(number)});
    }
    EXPECT_EQ(count_refused(crowd), 1);
    // Silent, they keep their places when the handshakes can go on.
    for (ScriptedPeer& peer : crowd) peer.vanish();
  }
  ScriptedPeer stranger(host.address(), {.from = loopback(18)});
  EXPECT_FALSE(stranger.handshake());
  ScriptedPeer paired(host.address(), device);
  greet(paired);
}

TEST_F(ConnectionOverQuic, StalledHandshakesLoseTheirPlacesAtTheDeadline) {
  TestHost host({.caps = {.handshake_time = 3s}});
  std::deque<ScriptedPeer> crowd;
  {
    const PacketFilter stalled = stall_handshakes(host);
    for (int attempt = 0; attempt < 3; ++attempt) crowd.emplace_back(host.address());
    EXPECT_EQ(count_refused(crowd), 1);
    for (ScriptedPeer& peer : crowd) peer.vanish();
  }
  EXPECT_TRUE(
      test::eventually([&] { return ScriptedPeer(host.address()).handshake().has_value(); }));
}

TEST_F(ConnectionOverQuic, FourStrangersMayWaitAndEveryWayOutFreesAPlace) {
  TestHost host({.caps = patient_});
  const std::function<void(ScriptedPeer&)> ways_out[] = {
      [](ScriptedPeer& peer) { peer.close(0); },
      [](ScriptedPeer& peer) { peer.close(7); },
      [](ScriptedPeer& peer) { peer.send(proto::Ping{}); },
      [](ScriptedPeer& peer) { peer.send_bytes(Bytes(8, 0xFF)); },
  };
  const test::PeerOptions strangers[4];
  // More rounds than would fit the largest cap, if a place were lost in each.
  for (std::size_t round = 0; round < 5; ++round) {
    std::deque<ScriptedPeer> seated;
    for (const test::PeerOptions& stranger : strangers) seat(host, seated, stranger);
    ScriptedPeer fifth(host.address());
    EXPECT_TRUE(is_cut_off(fifth));

    for (std::size_t way = 0; way < 4; ++way) ways_out[way](seated[way]);
    ASSERT_TRUE(logs("disconnected", 4 * (round + 1)));
  }
  EXPECT_EQ(times_logged("session ended: read: "), 5) << "a close with code 0 is no error";
  EXPECT_EQ(times_logged("session ended: codec: "), 5);
}

TEST_F(ConnectionOverQuic, AnUnapprovedNodeGetsOneConnection) {
  TestHost host({.caps = patient_});
  const test::PeerOptions device;
  std::deque<ScriptedPeer> seated;
  seat(host, seated, device);
  ScriptedPeer second(host.address(), device);
  EXPECT_TRUE(is_cut_off(second));
  greet(*approved(host, device));
}

TEST_F(ConnectionOverQuic, TheWatchdogCutsOffWhoeverIsNotAdmittedInTime) {
  TestHost host({.caps = {.handshake_time = 4s}});
  const auto admitted = approved(host);
  greet(*admitted);

  const Instant start = Clock::now();
  const auto without_stream = approved(host, {.from = loopback(2)});
  const auto without_hello = approved(host, {.from = loopback(3)});
  without_hello->send_bytes(Bytes{0x01});
  const test::PeerOptions device{.from = loopback(4)};
  std::deque<ScriptedPeer> seated;
  ScriptedPeer& without_nonce = seat(host, seated, device);
  without_nonce.send(test::pair_request(without_nonce.node()));
  without_nonce.expect<proto::PairNonce>();

  EXPECT_EQ(without_stream->close_code(), 1);
  EXPECT_GE(Clock::now() - start, 4s);
  EXPECT_EQ(without_hello->close_code(), 1);
  EXPECT_EQ(without_nonce.close_code(), 1);
  EXPECT_TRUE(answers_ping(*admitted));

  // The stranger's place and the gate are free again.
  ScriptedPeer& again = seat(host, seated, device);
  again.send(test::pair_request(again.node()));
  again.expect<proto::PairNonce>();
}

TEST_F(ConnectionOverQuic, FramesAboveFourKilobytesNeedAdmission) {
  TestHost host;
  const auto hello_of = [](std::size_t payload_size) {
    const std::size_t bare = must(encode_message(hello(""))).size() - proto::kFrameHeaderSize;
    return must(encode_message(hello(std::string(payload_size - bare, 'a'))));
  };
  const auto too_large = approved(host);
  too_large->send_bytes(ByteView(hello_of(4097)).first(proto::kFrameHeaderSize));
  EXPECT_EQ(too_large->close_code(), 1);
  EXPECT_TRUE(logs("session ended: codec: " +
                   to_text(proto::CodecError{proto::CodecError::PayloadTooLarge, 4097})));

  const auto peer = approved(host);
  peer->send_bytes(hello_of(4096));
  peer->expect<proto::Hello>();
  expect_admission(*peer);
  peer->send(proto::Wallpaper{.data = Bytes(1'000'000, 1)});
  EXPECT_TRUE(answers_ping(*peer));
  EXPECT_FALSE(peer->can_open_another_stream());
}

TEST_F(ConnectionOverQuic, FramesStaySmallWhileTheUserIsAsked) {
  TestHost host;
  ScriptedPeer peer(host.address());
  peer.send(hello());
  peer.send(proto::Pair{must(host.hub().open_pairing_invite()).token});
  peer.expect<proto::Hello>();
  const PairingPrompt prompt = host.next_prompt();
  peer.send(proto::Text{std::string(5000, 'a')});
  EXPECT_EQ(peer.close_code(), 1);
}

TEST_F(ConnectionOverQuic, AHostThatStopsTellsItsViewers) {
  TestHost host;
  const auto peer = approved(host);
  greet(*peer);
  host.stop();
  EXPECT_EQ(peer->close_code(), 0);
  EXPECT_TRUE(logs("disconnected"));
}

TEST_F(ConnectionOverQuic, AHostStartsWithoutItsRelay) {
  TestHost host({.relays = {must(parse_url("https://127.0.0.1:9"))}});
  EXPECT_TRUE(logs("no home relay yet: tickets carry only direct addresses"));
  greet(*approved(host));
}

/// No UDP gets through, so every connection stays on the relay.
class ConnectionOverRelay : public ConnectionOverQuic {
 protected:
  test::PeerOptions relayed() const { return {.relays = {relay_.url()}}; }

  const PacketFilter no_udp_{"meta l4proto udp"};
  const test::RelayCertificate certificate_;
  const test::TestRelay relay_{certificate_};
  TestHost host_{{.caps = patient_, .relays = {relay_.url()}}};
};

TEST_F(ConnectionOverRelay, AnApprovedDeviceGetsInButAStrangerIsNeverLocal) {
  ScriptedPeer stranger(host_.address(), relayed());
  stranger.send(hello());
  EXPECT_TRUE(logs("unknown peer, no pairing offer or request, closing"));

  const auto peer = approved(host_, relayed());
  greet(*peer);
  peer->send(proto::SelectDisplay{1});
  EXPECT_TRUE(peer->receive_frame());
}

TEST_F(ConnectionOverRelay, AnOpenInviteLetsTwoStrangersWaitButNotAskForACode) {
  must(host_.hub().open_pairing_invite());
  std::deque<ScriptedPeer> seated;
  ScriptedPeer& first = seat(host_, seated, relayed());
  seat(host_, seated, relayed());
  ScriptedPeer third(host_.address(), relayed());
  EXPECT_TRUE(is_cut_off(third));

  first.send(test::pair_request(first.node()));
  EXPECT_THAT(first.kinds_until_closed(), testing::IsEmpty());
  EXPECT_TRUE(logs("pairing request refused, closing refusal=NotLocal"));
}

}  // namespace
}  // namespace dorvik::host
