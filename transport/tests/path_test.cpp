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
  /// Lets time pass while the peer answers on `working` only, each route after its round trip.
  /// Gives the routes that were pinged.
  std::vector<Route> pass(Duration span, const std::vector<Route>& working) {
    std::vector<Route> pinged;
    const Instant end = now + span;
    while (true) {
      const Instant pong_due = pongs.empty() ? kNever : pongs.begin()->first;
      const Instant next = std::min(selector->next_due(), pong_due);
      if (next > end) break;
      now = std::max(now, next);
      while (!pongs.empty() && pongs.begin()->first <= now) {
        const auto [route, nonce] = pongs.extract(pongs.begin()).mapped();
        note(selector->on_pong(route, nonce, now));
      }
      note(selector->take_over_due(now));
      for (const auto& ping : selector->take_due(now)) {
        pinged.push_back(ping.route);
        if (std::ranges::count(working, ping.route))
          pongs.emplace(now + round_trip(ping.route), ping);
      }
    }
    now = end;
    return pinged;
  }

  void start(const Route& first, const std::vector<Route>& others = {}) {
    selector.emplace(first, others, now);
  }

  Duration round_trip(const Route& route) const {
    const auto slow = std::ranges::find(slow_routes, route, &std::pair<Route, Duration>::first);
    return slow == slow_routes.end() ? 0ms : slow->second;
  }

  void note(Change change) {
    if (change != Change::None) last_change = change;
    if (change == Change::Moved) ++moves;
  }

  Instant now = Instant{} + 1h;
  std::optional<PathSelector> selector;
  std::vector<std::pair<Route, Duration>> slow_routes;
  /// By time of arrival.
  std::multimap<Instant, PathSelector::Ping> pongs;
  Change last_change = Change::None;
  int moves = 0;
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

TEST_F(Selection, PingsEveryRouteThroughASilenceAndTheSelectedOneOften) {
  start(kDirect, {kRelayed});
  pass(1s, {kDirect});
  selector->on_silence(now);
  const auto pinged = pass(600ms, {});
  EXPECT_GE(std::ranges::count(pinged, kDirect), 20);
  EXPECT_THAT(pinged, testing::Contains(kRelayed));

  pass(30ms, {kDirect, kRelayed});
  EXPECT_EQ(last_change, Change::Answered);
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

TEST_F(Selection, TurnsSoonToARouteThatAnswersWhileTheSelectedOneIsSilent) {
  const struct {
    const char* what;
    std::function<void(PathSelector&, Instant)> learn;
  } ways[] = {
      {"the connection hears nothing", &PathSelector::on_silence},
      {"a check goes unanswered", &PathSelector::check_now},
      {"the peer pings over another route",
       [](PathSelector& selector, Instant now) { selector.on_ping(kElsewhere, now); }},
  };
  for (const auto& [what, learn] : ways) {
    SCOPED_TRACE(what);
    slow_routes = {{kRelayed, 60ms}};
    start(kDirect, {kRelayed, kElsewhere});
    moves = 0;
    pass(1s, {kDirect, kRelayed, kElsewhere});
    learn(*selector, now);
    pass(100ms, {kRelayed, kElsewhere});
    EXPECT_EQ(selector->selected(), kElsewhere);
    pass(1min, {kRelayed, kElsewhere});
    EXPECT_EQ(moves, 1);
  }
}

TEST_F(Selection, LeavesADirectRouteForARelayOnlyOnceItIsLost) {
  start(kDirect, {kRelayed});
  pass(1s, {kDirect, kRelayed});
  selector->on_silence(now);
  pass(900ms, {kRelayed});
  EXPECT_EQ(selector->selected(), kDirect) << "a queue may hold its pong up";
  pass(300ms, {kRelayed});
  EXPECT_EQ(selector->selected(), kRelayed);
}

TEST_F(Selection, AnswersThePeerOverAnotherRouteOnlyWhileTheSelectedOneIsInDoubt) {
  start(kDirect);
  pass(1s, {kDirect});
  EXPECT_FALSE(selector->on_ping(kElsewhere, now));
  pass(10ms, {kDirect});
  EXPECT_EQ(selector->selected(), kDirect);
  EXPECT_FALSE(selector->on_ping(kElsewhere, now));
  selector->on_silence(now);
  EXPECT_EQ(must(selector->on_ping(kElsewhere, now)).route, kElsewhere);
}

TEST_F(Selection, KeepsItsRouteWhenADropoutEndsOnEveryRouteAtOnce) {
  const struct {
    const char* what;
    Duration selected;
    Duration other;
    Duration dropout;
  } dropouts[] = {
      {"routes alike", 1ms, 1ms, 100ms},
      {"routes alike, short", 0ms, 0ms, 30ms},
      {"routes alike, long", 1ms, 1ms, 1500ms},
      {"the selected one slower", 30ms, 1ms, 300ms},
      {"the selected one much slower", 80ms, 1ms, 1000ms},
  };
  for (const auto& [what, selected, other, dropout] : dropouts) {
    SCOPED_TRACE(what);
    slow_routes = {{kDirect, selected}, {kElsewhere, other}, {kRelayed, 50ms}};
    start(kDirect, {kElsewhere, kRelayed});
    moves = 0;
    pass(2500ms, {kDirect, kElsewhere, kRelayed});
    selector->on_silence(now);
    pass(dropout, {});
    pass(3s, {kDirect, kElsewhere, kRelayed});
    EXPECT_EQ(selector->selected(), kDirect);
    EXPECT_EQ(moves, 0);
  }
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
