// Links and hostile clients against a real relay.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "base/tests/support/network.h"
#include "relay/tests/support/test_relay.h"
#include "transport/src/relay/link.h"
#include "transport/src/relay/stun.h"
#include "transport/src/relay/tcp.h"
#include "transport/src/relay/tls.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::transport {
namespace {

using namespace test;

const SecretKey kAlice({1});
const SecretKey kBob({2});
const SecretKey kMallory({3});

/// A link, and what it has received.
class Node {
 public:
  using Delivery = std::pair<NodeId, std::string>;

  Node(Loop& loop, const Url& url, const SecretKey& key)
      : link(loop.executor(), url, key,
             [this](const NodeId& from, ByteView packet) {
               inbox_.first.send({from, std::string(chars_of(packet))});
             }),
        loop_(loop) {}

  bool becomes_connected(bool wanted = true) {
    const auto reached = [&] { return link.connected() == wanted; };
    return loop_.run(wait_until_ready(link, reached, patiently()));
  }

  bool send(const SecretKey& to, std::string_view text) {
    return link.send(to.node_id(), bytes_of(text));
  }

  Delivery next() { return must(loop_.run(receive(inbox_.second, patiently()))); }

  RelayLink link;

 private:
  Loop& loop_;
  std::pair<Sender<Delivery>, Receiver<Delivery>> inbox_ = make_channel<Delivery>();
};

/// A client that says whatever the test likes, from the relay's challenge on.
class RawClient {
 public:
  RawClient(Loop& loop, const SocketAddress& relay)
      : loop_(loop),
        socket_(must(WebSocket::create(
            loop.executor(), must(loop.run(connect_tcp({relay}, patiently()))),
            must(must(RelayTls::for_client("127.0.0.1", env_bytes("SSL_CERT_FILE"))).new_session()),
            kMaxRelayMessageBytes))) {
    must(loop_.run(socket_.connect("127.0.0.1", "/")));
    challenge_ = std::get<RelayChallenge>(must(read()));
  }

  RelayProof proof(const SecretKey& key) const {
    return make_relay_proof(key, challenge_, must(channel_binding_of(socket_.tls_session())));
  }

  void log_in(const SecretKey& key) {
    write(proof(key));
    ASSERT_TRUE(std::holds_alternative<RelayWelcome>(must(read())));
  }

  void write_message(ByteView message) { std::ignore = loop_.run(socket_.write(message)); }

  void write(const RelayFrame& frame) {
    Bytes message;
    append_relay_frame(message, frame);
    write_message(message);
  }

  /// The first frame of the next message; a failure once the client is cut off.
  Result<RelayFrame> read() {
    auto message = loop_.run(socket_.read());
    return message ? take_relay_frame(*message) : fail(message);
  }

 private:
  Loop& loop_;
  WebSocket socket_;
  RelayChallenge challenge_;
};

class Relay : public testing::Test {
 protected:
  Node node(const SecretKey& key) { return {loop, relay->url(), key}; }
  RawClient raw_client() { return {loop, relay->address()}; }

  void restart(const relay::Limits& limits, std::string_view address = "127.0.0.1:4433") {
    relay.emplace(certificate, socket_address(address), limits);
  }

  static void expect_exchange(Node& alice, Node& bob) {
    ASSERT_TRUE(alice.becomes_connected() && bob.becomes_connected());
    alice.send(kBob, "ping");
    EXPECT_EQ(bob.next(), Node::Delivery(kAlice.node_id(), "ping"));
    bob.send(kAlice, "pong");
    EXPECT_EQ(alice.next(), Node::Delivery(kBob.node_id(), "pong"));
  }

  /// Sends these bytes without TLS, and returns when the relay has closed the connection.
  void expect_cut_off_after(std::string_view bytes) {
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    socket.connect({relay->address().ip, relay->address().port});
    socket.send(asio::buffer(bytes));
    boost::system::error_code ended;
    for (Bytes alert(64); !ended;) socket.receive(asio::buffer(alert), 0, ended);
  }

  const LogCapture log;
  const RelayCertificate certificate{{"127.0.0.1", "::1", "localhost"}};
  /// No connection times out in these tests unless they ask for it.
  std::optional<TestRelay> relay{std::in_place, certificate, socket_address("127.0.0.1:4433"),
                                 relay::Limits{.handshake = 1h, .silence = 1h}};
  Loop loop;
};

TEST_F(Relay, CarriesABurstInOrderToItsReceiverAlone) {
  Node bob = node(kBob);
  Node mallory = node(kMallory);
  Node alice = node(kAlice);
  ASSERT_TRUE(mallory.becomes_connected());
  expect_exchange(alice, bob);

  const auto packet = [](int number) { return fmt::format("{:1500}", number); };
  EXPECT_TRUE(alice.send(SecretKey({9}), "to nobody"));
  EXPECT_FALSE(alice.send(kBob, packet(0) + '!'));
  for (int number = 0; number < 300; ++number) ASSERT_TRUE(alice.send(kBob, packet(number)));
  alice.send(kMallory, "the first for her");
  for (int number = 0; number < 300; ++number) ASSERT_EQ(bob.next().second, packet(number));
  EXPECT_EQ(mallory.next().second, "the first for her");
}

TEST_F(Relay, DeliversWhatIsSentBeforeTheLinkIsUpAndJustBeforeItIsDropped) {
  Node bob = node(kBob);
  ASSERT_TRUE(bob.becomes_connected());
  {
    Node alice = node(kAlice);
    EXPECT_TRUE(alice.send(kBob, "first"));
    EXPECT_EQ(bob.next().second, "first");
    alice.send(kBob, "last");
    loop.run(alice.link.flush(patiently()));
  }
  EXPECT_EQ(bob.next().second, "last");
}

TEST_F(Relay, ALinkMayBeDroppedByItsOwnHandler) {
  int calls = 0;
  std::optional<RelayLink> bob;
  bob.emplace(loop.executor(), relay->url(), kBob, [&](const NodeId&, ByteView) {
    bob.reset();
    ++calls;
  });
  Node alice = node(kAlice);
  ASSERT_TRUE(loop.run_until([&] { return bob->connected() && alice.link.connected(); }));
  alice.send(kBob, "one");
  alice.send(kBob, "two");
  EXPECT_TRUE(loop.run_until([&] { return log.contains("connection ended"); }));
  EXPECT_EQ(calls, 1);
}

TEST_F(Relay, LinksComeBackAfterARestart) {
  Node alice = node(kAlice);
  Node bob = node(kBob);
  expect_exchange(alice, bob);
  relay.reset();
  ASSERT_TRUE(alice.becomes_connected(false) && bob.becomes_connected(false));
  ASSERT_TRUE(loop.run_until([&] { return log.contains("Connection refused"); }));
  restart({});
  expect_exchange(alice, bob);
}

TEST_F(Relay, IsReachedByNameAndOverBothFamilies) {
  restart({}, "[::]:443");
  Node alice(loop, must(parse_url("https://localhost/some/path")), kAlice);
  Node bob(loop, must(parse_url("https://[::1]")), kBob);
  expect_exchange(alice, bob);
  EXPECT_THAT(bob.link.stun_addresses(), testing::ElementsAre(socket_address("[::1]:443")));
}

TEST_F(Relay, LinksRefuseACertificateOfAnotherHostOrIssuer) {
  const RelayCertificate trusted_now({"relay.example", "127.0.0.9"});
  const TestRelay misnamed(trusted_now, socket_address("127.0.0.1:443"));
  const std::pair<Url, std::string_view> cases[] = {
      {relay->url(), "bad certificate: self-signed certificate"},
      {misnamed.url(), "bad certificate: IP address mismatch"},
      {must(parse_url("https://localhost")), "bad certificate: hostname mismatch"}};
  for (const auto& [url, reason] : cases) {
    const Node alice(loop, url, kAlice);
    EXPECT_TRUE(loop.run_until([&] { return log.contains(reason); })) << reason;
  }
  EXPECT_FALSE(log.contains("connected"));
}

TEST_F(Relay, ASilentNameServerHoldsUpNeitherTheRuntimeNorItsEnd) {
  // The lookup blocks for good in opening this file.
  const TempDir folder;
  shell(fmt::format("mkfifo {0}; mount --bind {0} /etc/hosts", (folder / "hosts").string()));
  {
    Loop own;
    const Node stuck(own, must(parse_url("https://relay.example")), kMallory);
    Node alice(own, relay->url(), kAlice);
    Node bob(own, relay->url(), kBob);
    expect_exchange(alice, bob);
  }
  EXPECT_FALSE(log.contains("cannot resolve"));
  shell("umount --lazy /etc/hosts");
}

TEST_F(Relay, ADeadAddressDoesNotHoldUpTheNext) {
  const PacketFilter filter("tcp dport 9");
  const SocketAddress silent = socket_address("127.0.0.1:9");
  const SocketAddress refusing = socket_address("127.0.0.1:10");
  EXPECT_TRUE(loop.run(connect_tcp({silent, refusing, relay->address()}, patiently())));
  EXPECT_EQ(failure_of(loop.run(connect_tcp({silent, refusing}, Clock::now() + 300ms))),
            "timed out");
}

TEST_F(Relay, TellsAnEndpointItsAddressFromTheAddressThatWasDialled) {
  asio::io_context context;
  for (const auto* listen : {"0.0.0.0:443", "[::]:443"}) {
    restart({}, listen);
    asio::ip::udp::socket socket(context, {asio::ip::make_address("127.0.0.1"), 5000});
    socket.connect({asio::ip::make_address("127.0.0.7"), 443});
    for (const Bytes& packet : {Bytes(), Bytes(2000, 0), write_binding_request({7})}) {
      socket.send(asio::buffer(packet));
    }
    Bytes reply(100);
    reply.resize(socket.receive(asio::buffer(reply)));
    const BindingResponse expected{{7}, socket_address("127.0.0.1:5000")};
    EXPECT_EQ(read_binding_response(reply), expected);
  }
}

TEST_F(Relay, CutsOffImpostorsAndGarbageWhileOthersNoticeNothing) {
  Node alice = node(kAlice);
  Node bob = node(kBob);
  expect_exchange(alice, bob);
  const Bytes forged = to_bytes(bytes_of("forged"));
  Bytes too_long;
  while (too_long.size() <= kMaxRelayMessageBytes) append_relay_frame(too_long, RelayKeepAlive{});

  const struct {
    const char* what;
    bool logged_in;
    std::function<void(RawClient&)> misdeed;
  } cases[] = {
      {"another's node id", false,
       [](auto& it) { it.write(RelayProof{kAlice.node_id(), it.proof(kMallory).signature}); }},
      {"a replayed proof", false, [&](auto& it) { it.write(raw_client().proof(kAlice)); }},
      {"a packet before the proof", false,
       [&](auto& it) { it.write(RelayPacket{kBob.node_id(), forged}); }},
      {"a second proof", true, [](auto& it) { it.write(it.proof(kAlice)); }},
      {"garbage", true, [&](auto& it) { it.write_message(forged); }},
      {"an empty message", true, [](auto& it) { it.write_message({}); }},
      {"too long a message", true, [&](auto& it) { it.write_message(too_long); }},
  };
  for (const auto& [what, logged_in, misdeed] : cases) {
    RawClient client = raw_client();
    if (logged_in) client.log_in(kMallory);
    misdeed(client);
    EXPECT_FALSE(client.read()) << what;
  }
  expect_cut_off_after("GET / HTTP/1.1\r\n\r\n");
  expect_exchange(alice, bob);
  EXPECT_FALSE(log.contains("relay unreachable"));
}

TEST_F(Relay, CutsOffWhoNeverFinishesTheHandshake) {
  restart({.handshake = 2s, .silence = 1h});
  RawClient proved = raw_client();
  proved.log_in(kAlice);
  RawClient unproved = raw_client();
  expect_cut_off_after("");
  EXPECT_FALSE(unproved.read());
  proved.write(RelayKeepAlive{});
  EXPECT_TRUE(proved.read());
}

TEST_F(Relay, CutsOffASilentClientButNotAnIdleLink) {
  restart({.handshake = 10s, .silence = 15s});
  Node alice = node(kAlice);
  ASSERT_TRUE(alice.becomes_connected());
  RawClient silent = raw_client();
  silent.log_in(kMallory);
  EXPECT_FALSE(silent.read());
  Node bob = node(kBob);
  expect_exchange(alice, bob);
  EXPECT_FALSE(log.contains("relay unreachable"));
}

TEST_F(Relay, DropsThePacketsOfAClientThatNeverReads) {
  RawClient deaf = raw_client();
  deaf.log_in(kMallory);
  Node alice = node(kAlice);
  Node bob = node(kBob);
  expect_exchange(alice, bob);

  constexpr std::size_t kFloodBytes = 32 << 20;
  const std::string packet(kMaxRelayPacketBytes, 'x');
  for (std::size_t sent = 0; sent < kFloodBytes; sent += packet.size()) {
    if (!alice.send(kMallory, packet)) loop.run(alice.link.flush(patiently()));
  }
  loop.run(alice.link.flush(patiently()));
  expect_exchange(alice, bob);

  // Its own small packet comes back behind all that was kept for it.
  std::size_t kept = 0;
  for (bool drained = false; !drained; kept += kMaxRelayMessageBytes) {
    drained = std::get<RelayPacket>(must(deaf.read())).peer == kMallory.node_id();
    deaf.write(RelayPacket{kMallory.node_id(), bytes_of("marker")});
  }
  EXPECT_LT(kept, kFloodBytes / 4);
}

TEST_F(Relay, ServesEachRecentConnectionOfANode) {
  restart({.connections_per_node = 2});
  RawClient oldest = raw_client();
  oldest.log_in(kBob);
  Node alice = node(kAlice);
  Node bob = node(kBob);
  Node bob_again = node(kBob);
  EXPECT_FALSE(oldest.read());
  expect_exchange(alice, bob);
  EXPECT_EQ(bob_again.next().second, "ping");
}

TEST_F(Relay, CapsConnectionsAndGivesTheirPlacesBack) {
  const std::pair<relay::Limits, bool> cases[] = {{{.connections = 1}, false},
                                                  {{.connections_per_source = 1}, true}};
  for (const auto& [limits, other_source_admitted] : cases) {
    restart(limits, "[::]:443");
    std::optional<RawClient> first(std::in_place, loop, socket_address("127.0.0.1:443"));
    first->log_in(kMallory);
    EXPECT_THROW(RawClient(loop, socket_address("127.0.0.1:443")), std::runtime_error);
    if (other_source_admitted) {
      EXPECT_NO_THROW(RawClient(loop, socket_address("[::1]:443")));
    } else {
      EXPECT_THROW(RawClient(loop, socket_address("[::1]:443")), std::runtime_error);
    }
    first.reset();
    EXPECT_TRUE(Node(loop, must(parse_url("https://127.0.0.1")), kAlice).becomes_connected());
  }
}

Process relay_program(const std::string& arguments) {
  return Process({"sh", "-c", fmt::format("exec '{}' {} 2>&1", DORVIK_RELAY_PROGRAM, arguments)});
}

TEST_F(Relay, TheProgramServesOrSaysInOneLineWhyNot) {
  const RelayCertificate unrelated;
  const ScopedEnv trusted("SSL_CERT_FILE", certificate.certificate_file());
  const std::string cert = " --cert " + certificate.certificate_file().string();
  const std::string key = " --key " + certificate.key_file().string();
  const std::string listen = "--listen 127.0.0.1:443";
  const std::pair<std::string, std::string_view> failures[] = {
      {"--port 1", "unknown option --port (usage: "},
      {listen + cert, "--key is missing"},
      {listen + cert + " --key", "--key needs a value"},
      {"--listen localhost:443" + cert + key, "localhost:443 is not an IP address with a port"},
      {listen + key + " --cert /none", "cannot read the certificate /none: No such file"},
      {listen + key + " --cert /dev/null", "cannot read the certificate /dev/null"},
      {listen + cert + " --key " + unrelated.key_file().string(), "key values mismatch"},
      {"--listen 127.0.0.1:4433" + cert + key, "127.0.0.1:4433: Address already in use"}};
  for (const auto& [arguments, reason] : failures) {
    Process program = relay_program(arguments);
    EXPECT_THAT(must(program.read_line()), testing::HasSubstr(reason));
    EXPECT_EQ(program.read_line(), std::nullopt);
    EXPECT_EQ(program.wait(), 1);
  }

  Process program = relay_program(listen + cert + key);
  EXPECT_THAT(must(program.read_line()), testing::HasSubstr("listening address=127.0.0.1:443"));
  const Url url = must(parse_url("https://127.0.0.1"));
  Node alice(loop, url, kAlice);
  Node bob(loop, url, kBob);
  expect_exchange(alice, bob);
}

}  // namespace
}  // namespace dorvik::transport
