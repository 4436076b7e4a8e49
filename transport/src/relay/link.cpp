#include "transport/src/relay/link.h"

#include <random>

#include "base/src/log.h"
#include "base/src/thread.h"
#include "transport/src/relay/pipe.h"
#include "transport/src/relay/tcp.h"

namespace dorvik::transport {
namespace {

const Logger kLog("dorvik_transport::relay");

constexpr std::uint16_t kHttpsPort = 443;
constexpr Duration kHandshakeLimit = 10s;
constexpr Duration kKeepAliveInterval = 10s;
/// Two keep-alives have gone unanswered.
constexpr Duration kSilenceLimit = 25s;

/// The first pause is short enough for a connection to outlive a restart of its relay unharmed.
constexpr Duration kFirstPause = 250ms;
constexpr Duration kLongestPause = 15s;

/// Enough for the first packets of a dial, which QUIC would take a second to send again.
constexpr std::size_t kMaxEarlyPackets = 16;

/// Between half of `pause` and all of it, so that a relay's clients do not all return at once.
Duration with_jitter(Duration pause) {
  std::random_device random;
  return Duration(std::uniform_int_distribution(pause.count() / 2, pause.count())(random));
}

/// What an attempt to connect needs, and only blocking calls can give.
struct Preparation {
  std::vector<SocketAddress> addresses;
  RelayTls tls;
};

Result<Preparation> prepare(const Url& url, const std::optional<Path>& trusted,
                            const std::optional<RelayTls>& earlier) {
  auto addresses = resolve_host(url.host, url.port.value_or(kHttpsPort));
  if (!addresses) return fail(addresses);
  const auto tls = earlier ? *earlier : RelayTls::for_client(url.host, trusted);
  if (!tls) return fail(tls);
  return Preparation{std::move(*addresses), *tls};
}

/// On a thread that nobody waits for, so that a silent name server cannot hold up a shutdown.
Task<Result<Preparation>> prepare_in_background(Url url, std::optional<RelayTls> earlier) {
  std::optional<Path> trusted = env_bytes("SSL_CERT_FILE");
  if (trusted && trusted->empty()) trusted.reset();
  auto [reply, answer] = make_oneshot<Result<Preparation>>();
  const auto started = start_detached_thread(
      "relay-lookup",
      [=, reply = std::move(reply)]() mutable { reply.send(prepare(url, trusted, earlier)); });
  if (!started) co_return fail(started);
  auto prepared = co_await receive(answer);
  co_return std::move(*prepared);
}

Task<Result<>> introduce(RelayPipe& pipe, const Url& url, const SecretKey& key) {
  const auto binding = co_await pipe.connect(url);
  if (!binding) co_return fail(binding);
  const auto challenge = co_await pipe.expect<RelayChallenge>();
  if (!challenge) co_return fail(challenge);
  pipe.send(make_relay_proof(key, *challenge, *binding));
  const auto welcome = co_await pipe.expect<RelayWelcome>();
  if (!welcome) co_return fail(welcome);
  co_return Result<>();
}

Task<> keep_alive(RelayPipe& pipe) {
  while (true) {
    co_await sleep_for(kKeepAliveInterval);
    pipe.send(RelayKeepAlive{});
  }
}

}  // namespace

class RelayLink::Core {
 public:
  Core(Url relay_url, const SecretKey& key, PacketHandler on_packet)
      : url(std::move(relay_url)), key_(key), on_packet_(std::move(on_packet)) {}

  static Task<> stay_connected(std::shared_ptr<Core> self) {
    for (Duration pause = kFirstPause;; pause = std::min(2 * pause, kLongestPause)) {
      const Error error = co_await self->connect_and_serve();
      if (self->dropped) co_return;
      if (self->pipe) pause = kFirstPause;
      self->note_loss(error);
      co_await sleep_for(with_jitter(pause));
      self->early_packets_.emplace();
    }
  }

  bool send(const NodeId& to, ByteView packet) {
    if (pipe) return pipe->send(RelayPacket{to, packet});
    if (!early_packets_ || early_packets_->size() == kMaxEarlyPackets) return false;
    early_packets_->emplace_back(to, to_bytes(packet));
    return true;
  }

  const Url url;
  std::vector<SocketAddress> addresses;
  /// Only from the relay's welcome on.
  std::optional<RelayPipe> pipe;
  Watchers watchers;
  bool dropped = false;

 private:
  /// Ends only with the reason why the link is down.
  Task<Error> connect_and_serve() {
    const auto prepared = co_await prepare_in_background(url, tls_);
    if (!prepared) co_return prepared.error();
    tls_ = prepared->tls;
    if (std::exchange(addresses, prepared->addresses) != addresses) watchers.notify();

    const Executor executor = co_await asio::this_coro::executor;
    const Instant deadline = Clock::now() + kHandshakeLimit;
    auto socket = co_await connect_tcp(addresses, deadline);
    if (!socket) co_return socket.error();
    auto opened = RelayPipe::open(executor, std::move(*socket), *tls_, deadline);
    if (!opened) co_return opened.error();
    const auto introduced = co_await introduce(*opened, url, key_);
    if (!introduced) co_return introduced.error();

    note_welcome(std::move(*opened));
    const ScopedTask keeping_alive(executor, keep_alive(*pipe));
    co_return co_await deliver_packets();
  }

  Task<Error> deliver_packets() {
    while (true) {
      pipe->put_off_deadline(Clock::now() + kSilenceLimit);
      const auto frame = co_await pipe->receive();
      if (!frame) co_return frame.error();
      if (const auto* packet = std::get_if<RelayPacket>(&*frame)) {
        if (!dropped) on_packet_(packet->peer, packet->payload);
      } else if (!std::holds_alternative<RelayKeepAlive>(*frame)) {
        co_return Error{"relay frame out of turn"};
      }
    }
  }

  void note_welcome(RelayPipe welcomed) {
    kLog.info("connected", field("relay", url));
    pipe.emplace(std::move(welcomed));
    for (const auto& [to, packet] : *early_packets_) send(to, packet);
    early_packets_.reset();
    last_error_.clear();
    watchers.notify();
  }

  void note_loss(const Error& error) {
    if (std::exchange(last_error_, error.text) != error.text) {
      kLog.warn("relay unreachable: {}", error, field("relay", url));
    }
    early_packets_.reset();
    if (!pipe) return;
    pipe.reset();
    watchers.notify();
  }

  const SecretKey key_;
  PacketHandler on_packet_;
  std::optional<RelayTls> tls_;
  /// Only during an attempt to connect.
  std::optional<std::vector<std::pair<NodeId, Bytes>>> early_packets_{std::in_place};
  /// A relay that stays down for the same reason is reported once.
  std::string last_error_;
};

RelayLink::RelayLink(const Executor& executor, Url url, const SecretKey& key,
                     PacketHandler on_packet)
    : core_(std::make_shared<Core>(std::move(url), key, std::move(on_packet))),
      task_(executor, Core::stay_connected(core_)) {}

RelayLink::~RelayLink() {
  core_->dropped = true;
  if (core_->pipe) core_->pipe->close("dropped");
}

const Url& RelayLink::url() const { return core_->url; }

bool RelayLink::connected() const { return core_->pipe.has_value(); }

const std::vector<SocketAddress>& RelayLink::stun_addresses() const { return core_->addresses; }

bool RelayLink::send(const NodeId& to, ByteView packet) { return core_->send(to, packet); }

Task<> RelayLink::flush(Instant deadline) const {
  const std::shared_ptr<Core> core = core_;
  const auto flushed = [&core] { return !core->pipe || core->pipe->flushed(); };
  if (core->pipe) co_await wait_until_ready(*core->pipe, flushed, deadline);
}

void RelayLink::watch(const Wakeup& wakeup) const { core_->watchers.add(wakeup); }

}  // namespace dorvik::transport
