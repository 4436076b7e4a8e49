// Path probes and the choice of route, without a network.
#include "transport/src/path_selector.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::transport {
namespace {

using namespace test;
using Change = PathSelector::Change;

const SocketAddress kPeer = socket_address("192.0.2.1:1000");
const Route kDirect = DirectRoute{kPeer};
const Route kElsewhere = DirectRoute{socket_address("192.168.1.9:2000")};
const Route kRelayed = RelayRoute{must(parse_url("https://relay.example/")), {}};

TEST(Probe, IsParsedStrictly) {
  const Probe probe{Probe::Kind::Pong, {1, 2, 3}, {kPeer, socket_address("[2001:db8::1]:2")}};
  const Bytes good = encode_probe(probe);
  EXPECT_EQ(parse_probe(good), probe);

  const std::string head = "010000000000000000";
  std::string crowded = head;
  for (std::size_t n = 0; n <= Probe::kMostAddresses; ++n) crowded += "04c00002010001";
  for (const std::string& bad : {std::string(), head.substr(2), "03" + head.substr(2), head + "05",
                                 head + "04c000020100", crowded}) {
    EXPECT_FALSE(parse_probe(must(parse_hex(bad)))) << bad;
  }
}

TEST(Probe, OpensOnlyUnchangedAtTheOtherEndAndIsKnownWhenRepeated) {
  ProbeCipher sender({1}, {2});
  ProbeCipher receiver({2}, {1});
  const auto open = [](ProbeCipher& cipher, ByteView packet) {
    const auto sealed = parse_sealed_probe(packet);
    return sealed ? cipher.open(*sealed) : std::nullopt;
  };
  const Probe probe{.addresses = {kPeer}};
  const Bytes id = {9, 9, 9};
  const Bytes first = sender.seal(id, probe);
  for (std::size_t at = 0; at < first.size(); ++at) {
    Bytes changed = first;
    changed[at] ^= 1;
    EXPECT_FALSE(open(receiver, changed)) << at;
    EXPECT_FALSE(open(receiver, ByteView(first).first(at))) << at;
  }
  EXPECT_FALSE(open(sender, first));
  EXPECT_EQ(must(open(receiver, sender.seal(id, probe))).probe, probe);
  EXPECT_FALSE(must(open(receiver, first)).repeated);
  for (int later = 0; later < 1000; ++later) {
    ASSERT_TRUE(must(open(receiver, first)).repeated) << later;
    ASSERT_FALSE(must(open(receiver, sender.seal(id, probe))).repeated) << later;
  }
}

class Selection : public testing::Test {
 protected:
  /// Lets time pass while the peer answers on `working` only. Gives the routes that were pinged.
  std::vector<Route> pass(Duration span, const std::vector<Route>& working) {
    std::vector<Route> pinged;
    const Instant end = now + span;
    while (selector->next_due() <= end) {
      now = std::max(now, selector->next_due());
      for (const auto& [route, nonce] : selector->take_due(now)) {
        pinged.push_back(route);
        if (std::ranges::count(working, route)) last_change = selector->on_pong(route, nonce, now);
      }
    }
    now = end;
    return pinged;
  }

  void start(const Route& first, const std::vector<Route>& others = {}) {
    selector.emplace(first, others, now);
  }

  Instant now = Instant{} + 1h;
  std::optional<PathSelector> selector;
  Change last_change = Change::None;
};

TEST_F(Selection, MovesToADirectRouteAndFallsBackAndMovesAgain) {
  start(kRelayed);
  selector->on_addresses({&kPeer, 1}, now);
  pass(200ms, {kRelayed, kDirect});
  EXPECT_EQ(selector->selected(), kDirect);
  EXPECT_THAT(pass(1min, {kRelayed, kDirect}), testing::Each(kDirect));

  pass(2100ms, {kRelayed});
  EXPECT_EQ(selector->selected(), kRelayed);
  EXPECT_LT(std::ranges::count(pass(1min, {kRelayed}), kDirect), 20);
  pass(5s, {kRelayed, kDirect});
  EXPECT_EQ(selector->selected(), kDirect);
}

TEST_F(Selection, KeepsADirectRouteThroughAShortLoss) {
  start(kDirect, {kRelayed, kElsewhere});
  pass(600ms, {kRelayed, kElsewhere});
  pass(300ms, {kDirect, kRelayed, kElsewhere});
  EXPECT_EQ(last_change, Change::Recovered);
  EXPECT_EQ(selector->selected(), kDirect);
  EXPECT_FALSE(selector->on_ping(kElsewhere, now));
}

TEST_F(Selection, PingsOftenThroughASilenceAndKeepsTheRouteWhenItCarriesAgain) {
  start(kDirect, {kRelayed});
  pass(1s, {kDirect});
  selector->on_silence(now);
  const auto pinged = pass(600ms, {});
  EXPECT_THAT(pinged, testing::Each(kDirect));
  EXPECT_GE(pinged.size(), 20u);

  pass(30ms, {kDirect, kRelayed});
  EXPECT_EQ(last_change, Change::Recovered);
  EXPECT_EQ(selector->selected(), kDirect);
  EXPECT_EQ(pass(1500ms, {kDirect, kRelayed}).size(), 1u) << "back to one ping a second";
}

TEST_F(Selection, StopsPingingOftenOnceTheConnectionHearsThePeerAgain) {
  start(kDirect, {kRelayed});
  pass(1s, {kDirect});
  selector->on_silence(now);
  pass(100ms, {});
  selector->on_silence_over();
  // Its QUIC comes through again, but its probes are lost on the way.
  const auto pinged = pass(850ms, {});
  EXPECT_LE(std::ranges::count(pinged, kDirect), 4);
  EXPECT_LE(std::ranges::count(pinged, kRelayed), 4);
}

TEST_F(Selection, NeedsTheRightNonceFromTheRightPlace) {
  start(kRelayed);
  const ProbeNonce seen_by_peer = selector->take_due(now).at(0).nonce;
  const ProbeNonce sent_elsewhere = must(selector->on_ping(kElsewhere, now)).nonce;
  EXPECT_EQ(selector->on_pong(kElsewhere, seen_by_peer, now), Change::None);
  EXPECT_EQ(selector->on_pong(kDirect, sent_elsewhere, now), Change::None);
  EXPECT_EQ(selector->selected(), kRelayed);
  EXPECT_EQ(selector->on_pong(kElsewhere, sent_elsewhere, now), Change::Moved);
}

TEST_F(Selection, BoundsWhatAPeerCanMakeItSend) {
  start(kRelayed);
  const SocketAddress group = socket_address("224.0.0.1:9");
  std::vector<Route> pinged;
  for (std::uint16_t port = 1; port <= 1000; ++port) {
    const SocketAddress named[] = {{kPeer.ip, port}, group};
    selector->on_addresses(named, now);
    std::ranges::copy(pass(1ms, {kRelayed}), std::back_inserter(pinged));
  }
  EXPECT_LT(pinged.size(), 300u);
  EXPECT_THAT(pinged, testing::Not(testing::Contains(Route(DirectRoute{group}))));
}

TEST_F(Selection, LeavesAPeerAloneThatKnowsNoProbes) {
  start(kDirect);
  pass(15s, {});
  EXPECT_EQ(selector->next_due(), kNever);
  EXPECT_EQ(selector->selected(), kDirect);
}

}  // namespace
}  // namespace dorvik::transport
