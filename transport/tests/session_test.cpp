// Two QUIC sessions joined in memory, on a clock of the test's own: who is let in, and what
// silence and outages do.
#include <random>

#include "transport/src/quic_session.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::transport {
namespace {

using namespace test;

struct Node {
  SecretKey key = must(SecretKey::generate());
  Credentials credentials = must(Credentials::create(key));
  std::string alpn{kAlpn};
  /// Bends the session before it has sent or read anything.
  std::function<void(QuicSession&)> tamper = [](QuicSession&) {};
  std::unique_ptr<QuicSession> session;
  std::optional<Error> failure;
  /// By time of arrival.
  std::multimap<Instant, Bytes> inbox;

  /// Shows a certificate for `shown`, and signs with `held`.
  void present(gnutls_x509_privkey_t shown, gnutls_x509_privkey_t held) {
    gnutls_x509_crt_t made = nullptr;
    gnutls_x509_crt_init(&made);
    const Handle<gnutls_x509_crt_int, gnutls_x509_crt_deinit> certificate(made);
    gnutls_x509_crt_set_serial(made, "1", 1);
    gnutls_x509_crt_set_activation_time(made, 0);
    gnutls_x509_crt_set_expiration_time(made, 1);
    gnutls_x509_crt_set_key(made, shown);
    ASSERT_EQ(gnutls_x509_crt_sign2(made, made, shown, GNUTLS_DIG_SHA512, 0), 0);
    gnutls_certificate_free_keys(credentials.get());
    gnutls_certificate_set_flags(credentials.get(), GNUTLS_CERTIFICATE_SKIP_KEY_CERT_MATCH);
    ASSERT_EQ(gnutls_certificate_set_x509_key(credentials.get(), &made, 1, held), 0);
  }
};

class Sessions : public testing::Test {
 protected:
  static constexpr Duration kTick = 1ms;

  void dial() {
    client.session = must(QuicSession::dial({client.credentials, settings, client.alpn, {1}}, now));
    client.tamper(*client.session);
    pass(1s);
  }

  void pass(Duration span) {
    for (const Instant end = now + span; now < end; now += kTick) {
      if (!server.session && !server.inbox.empty()) accept();
      if (resuming) std::ignore = server.session->resume(now);
      for (auto [from, to] : {std::pair(&client, &server), std::pair(&server, &client)}) {
        for (Bytes& packet : turn(*from)) {
          if (!blackout) to->inbox.emplace(now + one_way, std::move(packet));
        }
      }
    }
  }

  /// Offers 35 Mbit/s of datagrams, and gives how much of that arrives meanwhile.
  double stream_for(Duration span) {
    constexpr int kPerTick = 4;
    double arrived = 0;
    for (const Instant end = now + span; now < end; pass(kTick)) {
      for (int n = 0; n < kPerTick; ++n) {
        std::ignore = server.session->payload().send_datagram(Bytes(1100));
      }
      while (must(client.session->payload().receive_datagram())) ++arrived;
    }
    return arrived / (kPerTick * (span / kTick));
  }

  TransportSettings settings;
  Node client;
  Node server;
  Instant now = Clock::now();
  Duration one_way = 1ms;
  bool blackout = false;
  /// Tells the server at every tick that packets get through, as often as probes ever could.
  bool resuming = false;

 private:
  void accept() {
    const Attempt attempt =
        must(Doorkeeper({}).read(DirectRoute{}, server.inbox.begin()->second, now));
    server.session =
        must(QuicSession::accept({server.credentials, settings, server.alpn, {2}}, attempt, now));
    server.tamper(*server.session);
  }

  std::vector<Bytes> turn(Node& node) {
    if (!node.session || node.failure) return {};
    const auto break_down = [&node](const Breakdown& breakdown) {
      node.failure = breakdown.reason;
      return breakdown.farewell.empty() ? std::vector<Bytes>() : std::vector(1, breakdown.farewell);
    };
    while (!node.inbox.empty() && node.inbox.begin()->first <= now) {
      const Bytes packet = node.inbox.extract(node.inbox.begin()).mapped();
      if (const auto read = node.session->read(packet, now); !read) return break_down(read.error());
    }
    const auto packets = node.session->write(batch_, now);
    if (!packets) return break_down(packets.error());
    std::vector<Bytes> sent;
    std::ranges::transform(*packets, std::back_inserter(sent), to_bytes);
    return sent;
  }

  PacketBatch batch_;
};

/// A rogue lets anybody in, so that only the honest side's checks are tested.
void check_nothing(QuicSession& session) {
  gnutls_session_set_verify_function(session.tls().get(), [](gnutls_session_t) { return 0; });
  const_cast<std::optional<NodeId>&>(session.tls().peer()).emplace();
}

struct Rogue {
  const char* name;
  void (*corrupt)(Node&);
  bool let_in = false;
};

const Rogue kRogues[] = {
    {"Honest", [](Node&) {}, true},
    {"NamelessAndExpired",
     [](Node& node) {
       const PrivateKey key = import_private_key(node.key.seed());
       node.present(key.get(), key.get());
     },
     true},
    {"NoCertificate", [](Node& node) { gnutls_certificate_free_keys(node.credentials.get()); }},
    {"KeyNotHeld",
     [](Node& node) {
       node.present(import_private_key({7}).get(), import_private_key(node.key.seed()).get());
     }},
    {"OtherKindOfKey",
     [](Node& node) {
       gnutls_x509_privkey_t made = nullptr;
       gnutls_x509_privkey_init(&made);
       const PrivateKey key(made);
       gnutls_x509_privkey_generate(made, GNUTLS_PK_ECDSA,
                                    GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
       node.present(made, made);
       node.tamper = [](QuicSession& session) {
         check_nothing(session);
         gnutls_priority_set_direct(session.tls().get(),
                                    "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE",
                                    nullptr);
       };
     }},
    {"WrongAlpn", [](Node& node) { node.alpn = "other/1"; }},
    {"NoAlpn", [](Node& node) { node.alpn.clear(); }},
};

class Handshake : public Sessions, public testing::WithParamInterface<std::tuple<Rogue, Side>> {};

TEST_P(Handshake, LetsInOnlyAPeerWithItsKeyAndOurProtocol) {
  const auto [kind, side] = GetParam();
  Node& rogue = side == Side::Dialler ? client : server;
  Node& honest = side == Side::Dialler ? server : client;
  rogue.tamper = check_nothing;
  kind.corrupt(rogue);
  dial();
  EXPECT_EQ(client.session->confirmed(), kind.let_in);
  EXPECT_EQ(server.session->confirmed(), kind.let_in);
  EXPECT_EQ(client.failure.has_value(), !kind.let_in);
  if (kind.let_in) {
    EXPECT_EQ(honest.session->tls().peer(), rogue.key.node_id());
  }
}

std::string rogue_name(const testing::TestParamInfo<Handshake::ParamType>& info) {
  const auto [kind, side] = info.param;
  return fmt::format("{}{}", kind.name, side == Side::Dialler ? "Dialler" : "Acceptor");
}

INSTANTIATE_TEST_SUITE_P(Peers, Handshake,
                         testing::Combine(testing::ValuesIn(kRogues),
                                          testing::Values(Side::Dialler, Side::Acceptor)),
                         rogue_name);

TEST_F(Sessions, OutlastASilentMinuteButNoticeADeadPeer) {
  dial();
  pass(70s);
  EXPECT_FALSE(client.failure || server.failure);
  blackout = true;
  pass(30s);
  EXPECT_EQ(must(client.failure).text, "connection lost: timed out");
  EXPECT_EQ(must(server.failure).text, "connection lost: timed out");
}

TEST_F(Sessions, SendDatagramsAgainAsSoonAsAnOutageIsOver) {
  dial();
  for (const Duration outage : {200ms, 2000ms, 2000ms, 4000ms}) {
    stream_for(1s);
    blackout = true;
    stream_for(outage);
    blackout = false;
    resuming = true;
    EXPECT_GT(stream_for(200ms), 0.5) << outage / 1ms;
    resuming = false;
  }
}

class Outages : public Sessions, public testing::WithParamInterface<Duration> {};

TEST_P(Outages, LeaveTheRoundTripThatOfThePath) {
  one_way = GetParam();
  dial();
  stream_for(3s);
  const Duration before = server.session->round_trip_time();
  for (int outage = 0; outage < 3; ++outage) {
    blackout = true;
    stream_for(1s);
    blackout = false;
    resuming = true;
    Duration longest{};
    for (int step = 0; step < 20; ++step) {
      stream_for(50ms);
      longest = std::max(longest, server.session->round_trip_time());
    }
    resuming = false;
    EXPECT_LT(longest, before * 6 / 5) << outage;
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, Outages, testing::Values(20ms, 100ms),
                         [](const testing::TestParamInfo<Duration>& info) {
                           return fmt::format("OneWay{}ms", info.param / 1ms);
                         });

TEST_F(Sessions, TakeNoForgedDamagedOrRepeatedPacketForNews) {
  dial();
  must(server.session->payload().send_datagram(Bytes(100)));
  PacketBatch batch;
  const Packets written = server.session->write(batch, now).value();
  ASSERT_FALSE(written.empty());
  const Bytes packet = to_bytes(written.front());
  Bytes forged = packet;
  forged.back() ^= 1;
  Bytes garbage = packet;
  std::ranges::generate(garbage.begin() + 1 + kConnectionIdSize, garbage.end(), std::mt19937(1));
  const struct {
    const char* what;
    const Bytes& packet;
    bool news;
  } arrivals[] = {
      {"a forged tag", forged, false},
      {"garbage after the connection id", garbage, false},
      {"the true packet", packet, true},
      {"a copy of it", packet, false},
  };
  for (const auto& [what, arrival, news] : arrivals) {
    EXPECT_EQ(client.session->read(arrival, now).value(), news) << what;
  }
}

TEST_F(Sessions, KeepTheirRateOverManyChangesOfRoute) {
  dial();
  for (int move = 0; move < 10; ++move) {
    one_way = move % 2 == 0 ? 1ms : 30ms;
    server.session->change_route();
    stream_for(1s);
    EXPECT_GT(stream_for(500ms), 0.9) << move;
  }
}

}  // namespace
}  // namespace dorvik::transport
