// Two QUIC sessions joined in memory, on a clock of the test's own: who is let in, and what
// silence and outages do.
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
  std::vector<Bytes> inbox;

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
  static constexpr Duration kOneWay = 1ms;

  void dial() {
    client.session = must(QuicSession::dial({client.credentials, settings, client.alpn, {1}}, now));
    client.tamper(*client.session);
    pass(1s);
  }

  void pass(Duration span) {
    for (const Instant end = now + span; now < end; now += kOneWay) {
      if (!server.session && !server.inbox.empty()) accept();
      const auto from_client = turn(client);
      const auto from_server = turn(server);
      if (blackout) continue;
      server.inbox = from_client;
      client.inbox = from_server;
    }
  }

  TransportSettings settings;
  Node client;
  Node server;
  Instant now = Clock::now();
  bool blackout = false;

 private:
  void accept() {
    const Attempt attempt = must(Doorkeeper({}).read(DirectRoute{}, server.inbox.front(), now));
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
    for (const Bytes& packet : std::exchange(node.inbox, {})) {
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
  // Gives how many datagrams arrive while about 9 Mbit/s are offered.
  const auto stream_for = [this](Duration span) {
    int arrived = 0;
    for (const Instant end = now + span; now < end; pass(kOneWay)) {
      std::ignore = server.session->payload().send_datagram(Bytes(1100));
      while (must(client.session->payload().receive_datagram())) ++arrived;
    }
    return arrived;
  };
  for (const Duration outage : {200ms, 2000ms, 2000ms, 4000ms}) {
    stream_for(2s);
    blackout = true;
    stream_for(outage);
    blackout = false;
    server.session->resume(now);
    EXPECT_GT(stream_for(200ms), 100) << outage / 1ms;
  }
}

}  // namespace
}  // namespace dorvik::transport
