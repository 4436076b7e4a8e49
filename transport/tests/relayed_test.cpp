// Two endpoints, each behind a NAT of its own, and relays on the internet between them.
#include "base/tests/support/network.h"
#include "relay/tests/support/test_relay.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::transport {
namespace {

using namespace test;

constexpr const char* kRelayIp = "198.18.0.1";

/// A computer behind a router. Its endpoint runs only inside `run`.
class Home {
 public:
  explicit Home(int number)
      : public_ip(asio::ip::make_address(fmt::format("198.18.{}.2", number))),
        name_(fmt::format("router{}", number)),
        router_(name_, fmt::format("198.18.{}.1/24", number), public_ip.to_string() + "/24") {
    router_.run([&] {
      computer_.emplace(fmt::format("computer{}", number), fmt::format("192.168.{}.1/24", number),
                        fmt::format("192.168.{}.2/24", number));
    });
    computer_->run([&] { shell(fmt::format("ip route add default via 192.168.{}.1", number)); });
    on_router(fmt::format(R"(
        ip route add default via 198.18.{}.1
        sysctl -qw net.ipv4.ip_forward=1
        nft add table ip home
        nft add chain ip home input '{{ type filter hook input priority 0; policy drop; }}'
        nft add chain ip home forward '{{ type filter hook forward priority 0; }}'
        nft add chain ip home nat '{{ type nat hook postrouting priority 100; }}')",
                          number));
    translate("");
  }
  ~Home() {
    router_.run([&] { computer_.reset(); });
  }

  /// Gives every flow a port of its own, which no peer can guess.
  void defeat_punching() { translate("fully-random"); }
  void cut_udp() { on_router("nft add rule ip home forward meta l4proto udp drop"); }
  void mend_udp() { on_router("nft flush chain ip home forward"); }

  void bind(const EndpointOptions& options) {
    run([&] { endpoint = loop_.bind(options); });
  }

  template <typename Body>
  std::invoke_result_t<Body> run(Body body) {
    return computer_->run([&] {
      loop_.run(sleep_for(1ms));
      return body();
    });
  }

  const IpAddress public_ip;

 private:
  void on_router(const std::string& command) {
    router_.run([&] { shell(command); });
  }

  void translate(std::string_view flags) {
    on_router(fmt::format(
        "nft flush chain ip home nat; nft add rule ip home nat oifname {} masquerade {}", name_,
        flags));
  }

  std::string name_;
  OtherComputer router_;
  std::optional<OtherComputer> computer_;
  Loop loop_;

 public:
  std::optional<Endpoint> endpoint;
};

class Relayed : public testing::Test {
 protected:
  Relayed() {
    shell(fmt::format("ip address add {}/32 dev lo; sysctl -qw net.ipv4.ip_forward=1", kRelayIp));
    relay.emplace(certificate, SocketAddress{asio::ip::make_address(kRelayIp), 0});
    host_options.relays = viewer_options.relays = {relay->url()};
  }

  /// Runs both homes until `condition` holds.
  [[nodiscard]] bool until(const std::function<bool()>& condition) {
    for (const Instant deadline = patiently(); Clock::now() < deadline;) {
      viewer.run([] {});
      if (host.run(condition)) return true;
    }
    return false;
  }

  void start_host() {
    host.bind(host_options);
    ASSERT_TRUE(until([&] { return host.endpoint->home_relay().has_value(); }));
  }

  /// Dials the host's own addresses and the viewer's relays.
  void connect() {
    NodeAddress address = host.run([&] { return host.endpoint->address(); });
    address.relays = {viewer_options.relays.begin(), viewer_options.relays.end()};
    viewer.bind(viewer_options);
    Connecting dial = viewer.run([&] { return must(viewer.endpoint->connect(address, kAlpn)); });
    std::optional<Connecting> accepting;
    at_host = at_viewer = std::nullopt;
    ASSERT_TRUE(until([&] {
      if (auto attempt = host.endpoint->try_accept(); attempt && !attempt->retry()) {
        arrival = attempt->arrival();
        accepting = must(attempt->accept());
      }
      if (accepting && !at_host) at_host = must(accepting->try_finish());
      if (!at_viewer) at_viewer = must(dial.try_finish());
      return at_host && at_viewer;
    }));
  }

  /// Keeps datagrams flowing until both ends have selected that kind of path, and then until new
  /// ones have come over it and a stream has gone the other way.
  template <typename Kind>
  [[nodiscard]] bool streams_over() {
    const auto selected = [](const Connection& end) {
      return std::holds_alternative<Kind>(must(end.selected_path()).remote);
    };
    const bool moved = until([&] {
      stream();
      return selected(*at_host) && selected(*at_viewer);
    });
    const std::uint32_t wanted = sent + 100;
    const Stream input = must(at_viewer->open_stream());
    input.finish();
    return moved && until([&] { return stream() >= wanted; }) &&
           until([&] { return must(at_host->try_accept_stream()).has_value(); }) &&
           selected(*at_host);
  }

  /// Sends one more datagram, and gives the highest number that has arrived.
  std::uint32_t stream() {
    Bytes datagram;
    append_big_endian(datagram, sent + 1);
    datagram.resize(1100);
    if (at_host->send_datagram(std::move(datagram))) ++sent;
    while (const auto next = must(at_viewer->try_receive_datagram())) {
      ++received;
      highest = std::max(highest, read_big_endian<std::uint32_t>(*next));
    }
    return highest;
  }

  LogCapture log;
  RelayCertificate certificate{{kRelayIp}};
  std::optional<TestRelay> relay;
  Home host{1};
  Home viewer{2};
  EndpointOptions host_options = acceptor_options();
  EndpointOptions viewer_options = dialler_options();
  Arrival arrival;
  std::optional<Connection> at_host;
  std::optional<Connection> at_viewer;
  std::uint32_t sent = 0;
  std::uint32_t received = 0;
  std::uint32_t highest = 0;
};

TEST_F(Relayed, PunchesThroughAndThenNeedsNoRelay) {
  start_host();
  EXPECT_THAT(host.endpoint->address().relays, testing::ElementsAre(relay->url()));
  connect();
  EXPECT_EQ(std::get<RelayArrival>(arrival).claimed, viewer.endpoint->id());

  ASSERT_TRUE(streams_over<SocketAddress>());
  EXPECT_EQ(std::get<SocketAddress>(at_host->selected_path()->remote).ip, viewer.public_ip);
  EXPECT_EQ(std::get<SocketAddress>(at_viewer->selected_path()->remote).ip, host.public_ip);
  relay.reset();
  EXPECT_TRUE(streams_over<SocketAddress>());
  EXPECT_EQ(received, highest) << "the move lost datagrams";
}

TEST_F(Relayed, FallsBackWhenTheDirectPathIsCutAndReturnsToIt) {
  start_host();
  connect();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(streams_over<SocketAddress>());
    viewer.cut_udp();
    ASSERT_TRUE(streams_over<Url>());
    viewer.mend_udp();
  }
}

TEST_F(Relayed, StaysOnTheRelayBehindStrictNatsAndOutlivesItsRestart) {
  host.defeat_punching();
  viewer.defeat_punching();
  start_host();
  connect();
  ASSERT_TRUE(streams_over<Url>());

  const SocketAddress address = relay->address();
  relay.reset();
  ASSERT_TRUE(until([&] { return !host.endpoint->home_relay(); }));
  EXPECT_TRUE(host.endpoint->address().relays.empty());
  relay.emplace(certificate, address);
  ASSERT_TRUE(streams_over<Url>());

  at_viewer->close(3);
  EXPECT_TRUE(until([&] { return at_host->peer_close_code() == 3u; }));
}

TEST_F(Relayed, FollowsTheHostToAnotherHomeRelay) {
  std::optional<TestRelay> second(std::in_place, certificate,
                                  SocketAddress{relay->address().ip, 0});
  host_options.relays = viewer_options.relays = {relay->url(), second->url()};
  viewer.cut_udp();
  start_host();
  connect();
  ASSERT_TRUE(streams_over<Url>());

  const Url first_home = must(host.endpoint->home_relay());
  (first_home == relay->url() ? relay : second).reset();
  ASSERT_TRUE(streams_over<Url>());
  EXPECT_NE(must(host.endpoint->home_relay()), first_home);
}

/// Both endpoints on this computer, with one relay that works and one that is dead.
class LocalRelay : public testing::Test, protected Loop {
 protected:
  Endpoint bind_at(std::string_view address, EndpointOptions options) {
    options.relays = {dead, alive.url()};
    options.bind_address = socket_address(address);
    Endpoint endpoint = bind(options);
    EXPECT_TRUE(!options.alpn || run(endpoint.wait_for_home_relay(patiently())));
    return endpoint;
  }

  RelayCertificate certificate;
  TestRelay alive{certificate};
  Url dead = must(parse_url("https://127.0.0.1:1/"));
};

TEST_F(LocalRelay, ADeadOneIsNoHomeAndNoObstacle) {
  const Endpoint host = bind_at("127.0.0.1:0", acceptor_options());
  EXPECT_EQ(host.home_relay(), alive.url());
  NodeAddress address = host.address();
  address.relays = {dead};
  const ConnectedPair pair = connect(bind_at("127.0.0.1:0", dialler_options()), host, address);
  EXPECT_TRUE(std::holds_alternative<SocketAddress>(pair.acceptor.selected_path()->remote));
}

TEST_F(LocalRelay, ReachesARestartedHostByItsIdAlone) {
  const EndpointOptions options = acceptor_options();
  const NodeAddress id_alone{options.secret_key.node_id(), {}, {dead, alive.url()}};
  for (int start = 0; start < 2; ++start) {
    // With no address family in common, even the close must go through the relay.
    const Endpoint host = bind_at("127.0.0.1:0", options);
    const ConnectedPair pair = connect(bind_at("[::1]:0", dialler_options()), host, id_alone);
    run(host.close());
    EXPECT_TRUE(run_until([&] { return pair.dialler.peer_close_code() == 0u; }));
  }
  EXPECT_EQ(failure_of(bind(dialler_options()).connect(id_alone, kAlpn)), "no usable address");
}

}  // namespace
}  // namespace dorvik::transport
