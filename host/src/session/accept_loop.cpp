#include "host/src/session/accept_loop.h"

#include <algorithm>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "host/src/net/accept.h"
#include "host/src/session/log.h"
#include "host/src/session/session.h"

namespace dorvik::host {
namespace {

/// How long a peer may leave no room for what it is sent.
constexpr auto kSendLimit = 5s;

class ConnectedPeer final : public SessionPeer {
 public:
  explicit ConnectedPeer(PeerConnection& connection) : connection_(connection) {}

  const transport::NodeId& node() const override { return connection_.peer(); }
  std::optional<IpAddress> direct_path_address() const override {
    return connection_.direct_path_address();
  }
  Result<void, NetError> send_message(const proto::Message& message) override {
    return connection_.send_message(message);
  }
  VideoStream start_video(const proto::DisplayInfo& display, CaptureRunner runner) override {
    return host::start_video(display, connection_.shared(), std::move(runner));
  }
  void release_admission_reservation() override { connection_.release_admission_reservation(); }
  void lift_admission_limits() override { connection_.lift_admission_limits(); }

 private:
  PeerConnection& connection_;
};

Instant send_deadline(const PeerConnection& connection) {
  const auto since = connection.stalled_since();
  return since ? *since + kSendLimit : kNever;
}

/// Writes what the peer had no room for before. False when that fails, or when the peer has left
/// no room for too long, and is to be given up.
bool peer_keeps_up(PeerConnection& connection, const Logger& log) {
  if (const auto flushed = connection.flush(); !flushed) {
    log.info("send failed: {}", flushed.error());
    return false;
  }
  if (Clock::now() >= send_deadline(connection)) {
    log.info("the peer stopped reading, closing");
    return false;
  }
  return true;
}

/// Hands the session the peer's next item. False when there is none yet.
bool deliver_next(PeerConnection& connection, ViewerSession& session) {
  const auto item = connection.next_peer_message();
  if (item && item->has_value()) {
    session.session_loop(**item, Clock::now());
  } else if (item) {
    session.peer_left(item->error(), Clock::now());
  } else if (connection.finished()) {
    session.peer_left(std::nullopt, Clock::now());
  } else {
    return false;
  }
  return true;
}

Task<> run_session(PeerConnection& connection, SessionPeer& peer, std::shared_ptr<HostHub> hub,
                   const Logger& log) {
  const Wakeup wakeup;
  connection.watch(wakeup);
  ViewerSession session(std::move(hub), peer, wakeup, log);
  while (true) {
    session.look_around(Clock::now());
    if (session.ended() || !peer_keeps_up(connection, log)) co_return;

    // A peer that does not read is not heard either, so answers cannot pile up for it.
    const bool listening = session.listening() && !connection.stalled_since();
    if (listening && deliver_next(connection, session)) continue;
    // A device that is not heard yet can still leave, and what it waits for must not outlive it.
    if (!session.listening() && connection.ended()) {
      session.peer_left(std::nullopt, Clock::now());
      continue;
    }
    co_await wait(wakeup, std::min(session.deadline(), send_deadline(connection)));
  }
}

Task<> serve_connection(PeerConnection connection, std::shared_ptr<HostHub> hub,
                        std::uint64_t session_id) {
  const Logger log = kSessionLog.within(fmt::format("viewer{{session={}}}", session_id));
  ConnectedPeer peer(connection);
  const auto node = field("node", peer.node());
  if (!may_open_session(*hub, peer, Clock::now())) {
    log.info("unknown peer, no pairing offer or request, closing", node);
    co_return;
  }
  log.info("connection", node);
  co_await run_session(connection, peer, hub, log);
  log.info("disconnected", node);
}

}  // namespace

Task<> accept_loop(HostEndpoint endpoint, std::shared_ptr<HostHub> hub) {
  const Executor executor = co_await asio::this_coro::executor;
  Receiver<PeerConnection> connections = accept_connections(executor, std::move(endpoint));
  for (std::uint64_t session_id = 0;; ++session_id) {
    auto connection = co_await receive(connections);
    if (!connection) co_return;
    spawn(executor, serve_connection(std::move(*connection), hub, session_id));
  }
}

}  // namespace dorvik::host
