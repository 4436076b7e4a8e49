// Binding, dialling and accepting on real sockets, and what bad packets and outages do to them.
#include <random>
#include <thread>

#include <malloc.h>
#include <ngtcp2/ngtcp2.h>

#include "base/tests/support/network.h"
#include "transport/src/connection_id.h"
#include "transport/src/udp_socket.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::transport {
namespace {

using namespace test;

/// A UDP socket on loopback that keeps what it receives.
struct Bystander {
  explicit Bystander(const Executor& executor)
      : socket(must(UdpSocket::bind(executor, socket_address("127.0.0.1:0"),
                                    [this](const DirectRoute& from, ByteView packet) {
                                      on_packet(from.remote, packet);
                                    }))) {}

  void send(const SocketAddress& to, ByteView packet) const { socket.send({to}, {&packet, 1}); }

  std::vector<Bytes> received;
  std::function<void(const SocketAddress&, ByteView)> on_packet =
      [this](const SocketAddress&, ByteView packet) { received.push_back(to_bytes(packet)); };
  UdpSocket socket;
};

/// Stands between one dialler and `server`, and asks `passes` about each packet.
struct Middlebox : Bystander {
  Middlebox(const Executor& executor, const SocketAddress& server) : Bystander(executor) {
    on_packet = [this, server](const SocketAddress& from, ByteView packet) {
      const bool to_server = from != server;
      if (to_server) dialler = from;
      if (passes(to_server, packet)) send(to_server ? server : dialler, packet);
    };
  }

  SocketAddress dialler;
  std::function<bool(bool to_server, ByteView)> passes = [](bool, ByteView) { return true; };
};

class Endpoints : public testing::Test, protected Loop {
 protected:
  SocketAddress server_at(const std::string& ip = "127.0.0.1") const {
    return {asio::ip::make_address(ip), server.bound_addresses().front().port};
  }

  NodeAddress via(const Bystander& middlebox) const {
    return {server.id(), {middlebox.socket.address()}};
  }

  Incoming next_attempt() { return must(run(server.accept())); }

  /// Keeps from the server the dial's first packets, those sent before it started afresh.
  static void pass_only_a_fresh_start(Middlebox& middlebox) {
    middlebox.passes = [first_id = std::optional<Bytes>()](bool to_server,
                                                           ByteView packet) mutable {
      constexpr std::uint8_t kLongHeader = 0x80;
      constexpr std::size_t kIdLengthAt = 5;
      if (!to_server || (packet[0] & kLongHeader) == 0) return true;
      const Bytes id = to_bytes(packet.subspan(kIdLengthAt + 1, packet[kIdLengthAt]));
      if (!first_id) first_id = id;
      return id != *first_id;
    };
  }

  /// A true first packet, as anybody can make one.
  Bytes first_packet() {
    Bystander trap(executor());
    const Connecting dial = must(client.connect(via(trap), kAlpn));
    EXPECT_TRUE(run_until([&] { return !trap.received.empty(); }));
    return trap.received.at(0);
  }

  /// Streams datagrams to the dialler. True once one with this mark has arrived.
  static bool carries(const ConnectedPair& pair, std::uint8_t mark) {
    for (int n = 0; n < 8; ++n) std::ignore = pair.acceptor.send_datagram(Bytes(1100, mark));
    bool arrived = false;
    while (const auto next = must(pair.dialler.try_receive_datagram()))
      arrived = (*next)[0] == mark;
    return arrived;
  }

  void expect_alive(const ConnectedPair& pair) {
    const Stream stream = must(pair.dialler.open_stream());
    must(stream.try_write(bytes_of("alive")));
    EXPECT_EQ(chars_of(read(must(run(pair.acceptor.accept_stream(patiently()))), 5)), "alive");
  }

  Endpoint server = bind(acceptor_options());
  Endpoint client = bind(dialler_options());
};

TEST_F(Endpoints, ListenOnBothFamiliesAndReplyFromTheDialledAddress) {
  const SocketAddress v6{asio::ip::address_v6::loopback(), server.bound_addresses().at(1).port};
  for (const SocketAddress& dialled : {server_at("127.0.0.1"), server_at("127.9.9.9"), v6}) {
    const ConnectedPair pair = connect(client, server, NodeAddress{server.id(), {dialled}});
    EXPECT_EQ(std::get<SocketAddress>(must(pair.dialler.selected_path()).remote), dialled);
  }
}

TEST_F(Endpoints, SendABatchOfPacketsWholeAndInTurn) {
  // Runs of one size, each ended by a shorter packet or by a longer one, and runs too long for
  // one message, from either family and from a chosen address or not.
  std::vector<Bytes> sent;
  for (const auto& [count, size] : std::vector<std::pair<int, std::size_t>>{
           {40, 1200}, {1, 700}, {3, 1200}, {1, 1250}, {1, 50}, {70, 1200}, {2, 1}}) {
    for (int i = 0; i < count; ++i) {
      Bytes packet(size);
      std::ranges::generate(packet, std::mt19937(sent.size()));
      sent.push_back(std::move(packet));
    }
  }
  const std::vector<ByteView> batch(sent.begin(), sent.end());

  for (const std::string ip : {"127.0.0.1", "::1"}) {
    for (const bool chosen_source : {false, true}) {
      std::vector<Bytes> received;
      const SocketAddress any{asio::ip::make_address(ip), 0};
      const UdpSocket from =
          must(UdpSocket::bind(executor(), any, [](const DirectRoute&, ByteView) {}));
      const UdpSocket to =
          must(UdpSocket::bind(executor(), any, [&](const DirectRoute&, ByteView packet) {
            received.push_back(to_bytes(packet));
          }));
      const IpAddress source = chosen_source ? asio::ip::make_address(ip) : IpAddress();
      from.send({to.address(), source}, batch);
      run_until([&] { return received.size() >= sent.size(); });
      EXPECT_TRUE(received == sent) << ip << (chosen_source ? " from a chosen address" : "");
    }
  }
}

TEST_F(Endpoints, BindOnlyAGivenAddressAndAdvertiseOthers) {
  EndpointOptions options = acceptor_options();
  options.bind_address = server_at();
  EXPECT_THAT(failure_of(Endpoint::bind(executor(), options)),
              testing::StartsWith("cannot bind 127.0.0.1:"));

  options.bind_address = socket_address("127.0.0.5:0");
  options.advertised = {socket_address("203.0.113.1:1"), socket_address("[2001:db8::1]:2")};
  const Endpoint endpoint = bind(options);
  ASSERT_EQ(endpoint.bound_addresses().size(), 1u);
  // The window reads the ticket from its own thread while the endpoint works.
  std::jthread window([&] {
    EXPECT_THAT(endpoint.address().direct,
                testing::ElementsAre(endpoint.bound_addresses()[0], options.advertised[0],
                                     options.advertised[1]));
  });
  expect_alive(connect(client, endpoint));
}

TEST_F(Endpoints, DialEveryAddressAsOneAttempt) {
  const Bystander silent(executor());
  NodeAddress address = via(silent);
  address.direct.insert({server_at(), server_at("127.0.0.2"), server_at("203.0.113.1"),
                         socket_address("127.0.0.1:1")});
  Connecting dial = must(client.connect(address, kAlpn));
  Connecting accepted = must(next_attempt().accept());
  expect_alive({must(run(dial.finish(patiently()))), must(run(accepted.finish(patiently())))});
  EXPECT_FALSE(server.try_accept());
  EXPECT_EQ(failure_of(client.connect({server.id()}, kAlpn)), "no usable address");
}

TEST_F(Endpoints, RetryOnceAndThenRefuse) {
  Connecting dial = must(client.connect({server.id(), {server_at()}}, kAlpn));
  while (true) {
    Incoming attempt = next_attempt();
    const bool validated = std::get<DirectArrival>(attempt.arrival()).validated;
    ASSERT_EQ(attempt.retry(), !validated);
    if (validated) break;
  }
  EXPECT_EQ(failure_of(run(dial.finish(patiently()))), "the peer refused the connection");
}

TEST_F(Endpoints, CloseOnAnotherNodeThanTheDialledOne) {
  Connecting dial = must(client.connect({NodeId{}, {server_at()}}, kAlpn));
  const Connection accepted = must(run(accept_one(server)));
  EXPECT_EQ(run(dial.finish(patiently())).error().kind, kWrongPeer);
  EXPECT_TRUE(run_until([&] { return accepted.peer_close_code() == 0u; }));
}

TEST_F(Endpoints, PassOverAnotherNodeAtOneOfTheAddresses) {
  const Endpoint stranger = bind(acceptor_options());
  const SocketAddress stranger_at{asio::ip::address_v4::loopback(),
                                  stranger.bound_addresses().front().port};
  Connecting dial = must(client.connect({server.id(), {stranger_at, server_at()}}, kAlpn));
  const Connection wrong = must(run(accept_one(stranger)));
  EXPECT_TRUE(run_until([&] { return wrong.peer_close_code() == 0u; }));
  ASSERT_TRUE(dial.try_finish().has_value());
  EXPECT_TRUE(dial.met_another_node());

  const Connection accepted = must(run(accept_one(server)));
  expect_alive({must(run(dial.finish(patiently()))), accepted});
}

TEST_F(Endpoints, DialPastAStrangerThatFailsOrFallsSilentBeforeTheHandshake) {
  EndpointOptions other_service = acceptor_options();
  other_service.alpn = "other/1";
  Endpoint refusing = bind(acceptor_options());
  Endpoint alerting = bind(other_service);
  Endpoint silent = bind(acceptor_options());
  Bystander older(executor());
  older.on_packet = [&older](const SocketAddress& from, ByteView packet) {
    constexpr std::uint32_t kDraft29 = 0xff00001d;
    ngtcp2_version_cid header;
    ngtcp2_pkt_decode_version_cid(&header, packet.data(), packet.size(), 0);
    Bytes answer(100);
    answer.resize(ngtcp2_pkt_write_version_negotiation(answer.data(), answer.size(), 0, header.scid,
                                                       header.scidlen, header.dcid, header.dcidlen,
                                                       &kDraft29, 1));
    older.send(from, answer);
  };
  const auto port_of = [](const Endpoint& endpoint) {
    return SocketAddress{asio::ip::address_v4::loopback(), endpoint.bound_addresses()[0].port};
  };
  const struct {
    const char* what;
    SocketAddress at;
    std::function<void()> answer;
  } strangers[] = {
      {"a host whose reservations are full", port_of(refusing),
       [&] { must(run(refusing.accept())).refuse(); }},
      {"another service, with a TLS alert", port_of(alerting),
       [&] { std::ignore = must(run(alerting.accept())).accept(); }},
      {"an older version of QUIC", older.socket.address(), [] {}},
      {"a host that answers once", port_of(silent),
       [&] { ASSERT_TRUE(must(run(silent.accept())).retry()); }},
  };
  for (const auto& [what, at, answer] : strangers) {
    SCOPED_TRACE(what);
    // The server hears the dial only once it has started afresh, after the stranger's answer.
    Middlebox late(executor(), server_at());
    pass_only_a_fresh_start(late);
    Connecting dial = must(client.connect({server.id(), {at, late.socket.address()}}, kAlpn));
    answer();
    const Connection accepted = must(run(accept_one(server)));
    expect_alive({must(run(dial.finish(patiently()))), accepted});
  }
}

TEST_F(Endpoints, DialThroughALossAfterTheRetryBesideAStaleAddress) {
  // The host's list still names an address where nobody answers any more.
  const Bystander stale(executor());
  Middlebox lossy(executor(), server_at());
  bool retried = false;
  int lost = 0;
  lossy.passes = [&](bool to_server, ByteView packet) {
    constexpr std::uint8_t kRetryType = 0xf0;
    if (!to_server) retried = retried || (packet[0] & kRetryType) == kRetryType;
    if (!to_server || !retried || lost == 3) return true;
    ++lost;
    return false;
  };
  const Instant start = Clock::now();
  Connecting dial =
      must(client.connect({server.id(), {lossy.socket.address(), stale.socket.address()}}, kAlpn));
  const Connection accepted = must(run(accept_one(server)));
  expect_alive({must(run(dial.finish(patiently()))), accepted});
  EXPECT_EQ(lost, 3);
  fmt::print("connected after {} ms\n", (Clock::now() - start) / 1ms);
}

TEST_F(Endpoints, WidenADialWhoseAnsweredAddressSendsOnlyCopiesOfTheAnswer) {
  // After the server's Retry only copies of it come over the first address, as anybody can send.
  Middlebox copying(executor(), server_at());
  std::optional<Bytes> retry;
  copying.passes = [&retry](bool to_server, ByteView packet) {
    if (to_server || retry) return to_server;
    retry = to_bytes(packet);
    return true;
  };
  Middlebox late(executor(), server_at());
  pass_only_a_fresh_start(late);
  Connecting dial =
      must(client.connect({server.id(), {copying.socket.address(), late.socket.address()}}, kAlpn));

  std::vector<Connecting> accepting;
  std::optional<Connection> dialled;
  ASSERT_TRUE(run_until([&] {
    if (retry) copying.send(copying.dialler, *retry);
    while (auto incoming = server.try_accept()) {
      if (!incoming->retry()) accepting.push_back(must(incoming->accept()));
    }
    auto finished = dial.try_finish();
    if (finished && *finished) dialled = std::move(**finished);
    return !finished || dialled;
  }));
  ASSERT_TRUE(dialled) << failure_of(dial.try_finish());
  // The handshake over the first address never finished.
  const auto finished = [](Connecting& handshake) {
    auto accepted = handshake.try_finish();
    return accepted ? std::move(*accepted) : std::nullopt;
  };
  std::optional<Connection> accepted;
  ASSERT_TRUE(run_until([&] {
    return std::ranges::any_of(accepting, [&](Connecting& handshake) {
      accepted = finished(handshake);
      return accepted.has_value();
    });
  }));
  expect_alive({*dialled, *accepted});
}

TEST_F(Endpoints, EndADialWithWhatTheOnlyAddressThatAnswersSaid) {
  // Beside the host's own address is one where nothing answers any more.
  const Bystander dead(executor());
  const struct {
    const char* what;
    NodeId dialled;
    std::function<void()> answer;
    std::string_view failure;
  } cases[] = {
      // Anybody at the address could have refused, so the dial tries the other one first.
      {"the host's reservations are full, or its endpoint closes", server.id(),
       [this] {
         while (true) {
           Incoming attempt = next_attempt();
           if (!attempt.retry()) return attempt.refuse();
         }
       },
       "the peer refused the connection"},
      {"another node", NodeId{}, [this] { std::ignore = run(accept_one(server)); },
       "another node answered"},
  };
  for (const auto& [what, dialled, answer, failure] : cases) {
    SCOPED_TRACE(what);
    const Instant start = Clock::now();
    Connecting dial = must(client.connect({dialled, {server_at(), dead.socket.address()}}, kAlpn));
    answer();
    EXPECT_EQ(failure_of(run(dial.finish(patiently()))), failure);
    fmt::print("{}: ended after {} ms\n", what, (Clock::now() - start) / 1ms);
  }
}

TEST_F(Endpoints, ThatOnlyDialOrAreClosedYieldNoAttempts) {
  Connecting dial = must(server.connect(client.address(), kAlpn));
  EXPECT_EQ(run(dial.finish(Clock::now() + 100ms)).error().kind, kDeadlinePassed);
  EXPECT_FALSE(client.try_accept());
  run(server.close());
  EXPECT_FALSE(run(server.accept()));
  EXPECT_EQ(failure_of(dial.try_finish()), "closed locally");
}

TEST_F(Endpoints, OfferVersionOneToAPeerOfAnother) {
  Bytes packet = first_packet();
  packet[4] = 0x7a;
  Bystander peer(executor());
  peer.send(server_at(), packet);
  ASSERT_TRUE(run_until([&] { return !peer.received.empty(); }));
  EXPECT_THAT(hex_text(peer.received[0]), testing::MatchesRegex("..00000000.*00000001"));
  EXPECT_FALSE(server.try_accept());
}

TEST_F(Endpoints, AreNotDisturbedOrSteeredByCopiedAndDamagedPackets) {
  Middlebox middlebox(executor(), server_at());
  Bystander attacker(executor());
  std::mt19937 random(1);
  std::vector<Bytes> seen;
  middlebox.passes = [&](bool to_server, ByteView packet) {
    if (to_server) seen.push_back(to_bytes(packet));
    return true;
  };
  const ConnectedPair pair = connect(client, server, via(middlebox));

  // From here on the attacker's copy of each packet arrives ahead of the true one.
  middlebox.passes = [&](bool to_server, ByteView packet) {
    attacker.send(to_server ? server_at() : middlebox.dialler, packet);
    return true;
  };
  // It also passes on whatever it is sent, as a route would, for long enough to lose a route in.
  attacker.on_packet = [&](const SocketAddress& from, ByteView packet) {
    attacker.send(from == server_at() ? middlebox.dialler : server_at(), packet);
  };
  run(sleep_for(3s));
  expect_alive(pair);
  attacker.on_packet = [](const SocketAddress&, ByteView) {};
  for (int round = 0; round < 100; ++round, run(sleep_for(1ms))) {
    for (Bytes packet : seen) {
      if (round % 4 == 1) packet.resize(random() % packet.size());
      if (round % 4 == 2) packet[random() % std::min<std::size_t>(packet.size(), 40)] = random();
      if (round % 4 == 3) std::ranges::generate(packet.begin() + 1, packet.end(), std::ref(random));
      (round % 8 < 4 ? attacker : middlebox).send(server_at(), packet);
    }
    while (auto attempt = server.try_accept()) {
      EXPECT_FALSE(std::get<DirectArrival>(attempt->arrival()).validated);
      std::ignore = attempt->accept();
    }
  }
  expect_alive(pair);
  for (const Connection& end : {pair.dialler, pair.acceptor}) {
    EXPECT_EQ(std::get<SocketAddress>(must(end.selected_path()).remote),
              middlebox.socket.address());
  }
}

TEST_F(Endpoints, TakeARetryTokenOnlyFromTheAddressItWasSentTo) {
  Middlebox middlebox(executor(), server_at());
  const Bystander thief(executor());
  const Connecting dial = must(client.connect(via(middlebox), kAlpn));
  Incoming first = next_attempt();
  middlebox.passes = [&](bool to_server, ByteView packet) {
    if (to_server) thief.send(server_at(), packet);
    return true;
  };
  ASSERT_TRUE(first.retry());
  while (true) {
    Incoming attempt = next_attempt();
    if (attempt.retry()) continue;
    EXPECT_EQ(std::get<DirectArrival>(attempt.arrival()).address, middlebox.socket.address());
    break;
  }
}

TEST_F(Endpoints, SurviveAFloodOfFirstPacketsWithoutGrowing) {
  constexpr std::size_t kDestinationIdAt = 6;
  Bytes packet = first_packet();
  Bystander attacker(executor());
  attacker.on_packet = [](const SocketAddress&, ByteView) {};
  std::mt19937 random(1);
  const auto flood = [&](int count, const auto& answer) {
    for (int sent = 1; sent <= count; ++sent) {
      std::generate_n(packet.begin() + kDestinationIdAt, 8, std::ref(random));
      attacker.send(server_at(), packet);
      if (sent % 20 != 0) continue;
      run(sleep_for(0s));
      answer();
    }
  };

  flood(2000, [] {});
  std::size_t waiting = 0;
  while (server.try_accept()) ++waiting;
  EXPECT_THAT(waiting, testing::AllOf(testing::Gt(0u), testing::Le(128u)));

  const std::size_t before = mallinfo2().uordblks;
  flood(10'000, [&] {
    while (auto attempt = server.try_accept()) {
      if (random() % 8 != 0) attempt->retry();
      std::ignore = attempt->accept();
    }
  });
  EXPECT_TRUE(run_until([&] {
    while (server.try_accept()) continue;
    return mallinfo2().uordblks < before + 100'000;
  }));
  expect_alive(connect(client, server));
}

TEST_F(Endpoints, CarryDatagramsAgainAfterABlackout) {
  Middlebox middlebox(executor(), server_at());
  const ConnectedPair pair = connect(client, server, via(middlebox));
  ASSERT_TRUE(run_until([&] { return carries(pair, 1); }));

  const Instant light = Clock::now() + 2s;
  middlebox.passes = [light](bool, ByteView) { return Clock::now() >= light; };
  run_until([&] {
    carries(pair, 2);
    return Clock::now() >= light;
  });
  EXPECT_TRUE(run_until([&] { return carries(pair, 3); }));
}

TEST_F(Endpoints, MoveToAnotherAddressWhenTheOneInUseIsCutForGood) {
  const NodeAddress two_addresses{server.id(), {server_at("127.0.0.2"), server_at("127.0.0.3")}};
  const ConnectedPair pair = connect(client, server, two_addresses);
  ASSERT_TRUE(run_until([&] { return carries(pair, 1); }));
  const auto in_use = [&] {
    return std::get<SocketAddress>(must(pair.dialler.selected_path()).remote);
  };
  const SocketAddress cut_off = in_use();

  // Both ways: the filter's own rule, and one more before it.
  const PacketFilter cut(fmt::format("ip saddr {0} drop; ip daddr {0}", cut_off.ip.to_string()));
  EXPECT_TRUE(run_until([&] { return carries(pair, 2); }));
  // Each end selects its own route, so the acceptor's datagrams may come over the other address
  // before the dialler has turned to it.
  EXPECT_TRUE(run_until([&] { return in_use() != cut_off; }));
  expect_alive(pair);
}

TEST_F(Endpoints, KnowThePeerSilentThoughCopiesAndDamagedPacketsComeFromItsAddress) {
  Middlebox middlebox(executor(), server_at());
  std::vector<Bytes> seen;
  middlebox.passes = [&](bool to_server, ByteView packet) {
    if (to_server) seen.push_back(to_bytes(packet));
    return true;
  };
  const ConnectedPair pair = connect(client, server, via(middlebox));
  ASSERT_TRUE(run_until([&] { return carries(pair, 1); }));

  // From here on, what the dialler sends is lost, and something else takes its place.
  std::mt19937 random(1);
  int sent_instead = 0;
  middlebox.passes = [&](bool to_server, ByteView packet) {
    if (!to_server) return true;
    Bytes instead = to_bytes(packet);
    switch (sent_instead++ % 3) {
      case 0:
        instead = seen[seen.size() - 1 - random() % std::min<std::size_t>(seen.size(), 20)];
        break;
      case 1:
        instead.back() ^= 1;
        break;
      default:
        std::ranges::generate(instead.begin() + 1 + kConnectionIdSize, instead.end(),
                              std::ref(random));
    }
    middlebox.send(server_at(), instead);
    return false;
  };
  const Instant cut = Clock::now();
  run_until([&] {
    carries(pair, 2);
    return Clock::now() - cut >= 400ms;
  });
  EXPECT_GE(sent_instead, 30);
  EXPECT_GE(must(pair.acceptor.take_longest_silence()).length(), 300ms);
}

TEST_F(Endpoints, PingOftenOnlyUntilThePeerIsHeardAgain) {
  constexpr std::uint8_t kProbeMark = 0x2a;
  Middlebox middlebox(executor(), server_at());
  const ConnectedPair pair = connect(client, server, via(middlebox));
  ASSERT_TRUE(run_until([&] { return carries(pair, 1); }));

  // The dialler's probes are lost, but for a while after the start everything is.
  int pings = 0;
  const Instant light = Clock::now() + 300ms;
  middlebox.passes = [&](bool to_server, ByteView packet) {
    const bool probe = packet[0] == kProbeMark;
    if (probe && !to_server) ++pings;
    return Clock::now() >= light && !(probe && to_server);
  };
  ASSERT_TRUE(run_until([&] { return carries(pair, 2) && Clock::now() >= light; }));
  ASSERT_GE(pings, 5) << "the silence went unnoticed";
  pings = 0;
  const Instant heard = Clock::now();
  run_until([&] {
    carries(pair, 3);
    return Clock::now() - heard >= 500ms;
  });
  EXPECT_LE(pings, 5);
}

TEST_F(Endpoints, DeliverAStreamWholeOverALossyPath) {
  Middlebox middlebox(executor(), server_at());
  // A loss at random: a loss at a fixed count of packets can fall into step with the pings and
  // the acknowledgements, and take the one that would end a probe's wait each time.
  middlebox.passes = [random = std::mt19937(7)](bool, ByteView) mutable {
    return random() % 7 != 0;
  };
  const ConnectedPair pair = connect(client, server, via(middlebox));
  Bytes sent(30'000);
  std::ranges::generate(sent, std::mt19937(1));
  const Stream stream = must(pair.dialler.open_stream());
  for (std::size_t at = 0; at < sent.size(); at += 10) {
    must(stream.try_write(ByteView(sent).subspan(at, 10)));
  }
  stream.finish();
  EXPECT_TRUE(read(must(run(pair.acceptor.accept_stream(patiently()))), sent.size() + 1) == sent);
}

}  // namespace
}  // namespace dorvik::transport
