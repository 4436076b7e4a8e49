#include "viewer/src/session/runner.h"

#include <boost/asio/this_coro.hpp>

#include "base/src/crypto.h"
#include "base/src/log.h"
#include "host/src/shared/network.h"
#include "proto/src/parser.h"
#include "transport/src/endpoint.h"
#include "viewer/src/session/dial.h"
#include "viewer/src/session/state.h"

// When g++ 12 inlines the `new` of Asio's coroutines but not their `delete`, it sees a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace dorvik::viewer {
namespace {

const Logger kLog("dorvik_viewer::session");

constexpr auto kConnectLimit = 10s;
constexpr auto kWriteLimit = 20s;
constexpr auto kTickPeriod = 1s;
constexpr std::size_t kLargestRead = 64 * 1024;

ClockReading read_clocks() { return {now_unix_micros(), Clock::now()}; }

std::unexpected<SessionError> unreachable(std::string detail) {
  return std::unexpected<SessionError>(error::Unreachable{std::move(detail)});
}

std::unexpected<SessionError> closed(std::string_view reason, bool let_in) {
  kLog.info("connection ended: {}", reason);
  return std::unexpected<SessionError>(error::Closed{.ended = let_in});
}

/// Feeds a session's state with what arrives, and passes on what the state makes of it.
class SessionLoop {
 public:
  SessionLoop(transport::Connection connection, transport::Stream stream, SessionState state,
              Receiver<SessionCommand>& commands, EventCallback& on_event)
      : connection_(std::move(connection)),
        stream_(std::move(stream)),
        state_(std::move(state)),
        commands_(commands),
        on_event_(on_event) {
    connection_.watch(wakeup_);
    stream_.watch(wakeup_);
    commands_.watch(wakeup_);
  }

  /// Every source has a turn in each round. The stream's is first: what the host said before it
  /// closed the connection explains more than the close does.
  Task<SessionOutcome> run() {
    StepResult step = co_await flush();
    while (step) {
      step = read_stream();
      if (step) step = co_await flush();
      if (step) step = co_await take_commands();
      if (!step || commands_.finished()) break;
      take_datagrams();
      step = tick_if_due();
      if (step) handle_deadline_if_due();
      if (step) step = co_await flush();
      if (step)
        co_await wait(wakeup_, std::min(next_tick_, state_.next_deadline().value_or(next_tick_)));
    }
    co_return step;
  }

 private:
  StepResult read_stream() {
    const auto chunk = stream_.try_read(kLargestRead);
    if (!chunk) return closed(chunk.error().text, state_.let_in());
    if (chunk->finished) return closed("stream finished", state_.let_in());
    if (chunk->bytes.empty()) return {};
    wakeup_.notify();  // More may be waiting, or the stream's end.

    auto messages = proto::parse_frames(parser_, chunk->bytes);
    if (!messages) return std::unexpected(error::Unreadable{to_text(messages.error())});
    for (proto::Message& message : *messages) {
      if (auto step = state_.handle_host_message(std::move(message), read_clocks()); !step) {
        return step;
      }
    }
    return {};
  }

  Task<StepResult> take_commands() {
    while (auto command = commands_.try_receive()) {
      StepResult step = state_.handle_session_command(std::move(*command), read_clocks());
      if (step) step = co_await flush();
      if (!step) co_return step;
    }
    co_return StepResult();
  }

  /// No more arrive meanwhile, since the socket is read on this thread.
  void take_datagrams() {
    // The connection's end is left to the stream to report, after its last bytes.
    while (auto datagram = connection_.try_receive_datagram().value_or(std::nullopt)) {
      state_.handle_datagram(std::move(*datagram), read_clocks());
      deliver_events();
    }
  }

  StepResult tick_if_due() {
    const ClockReading now = read_clocks();
    if (now.instant < next_tick_) return {};
    next_tick_ += kTickPeriod;
    return state_.session_tick(now);
  }

  void handle_deadline_if_due() {
    const ClockReading now = read_clocks();
    if (const auto due = state_.next_deadline(); due && *due <= now.instant) {
      state_.handle_deadline(now);
    }
  }

  void deliver_events() {
    for (SessionEvent& event : state_.take_events()) on_event_(std::move(event));
  }

  Task<StepResult> flush() {
    deliver_events();
    const std::vector<proto::Message> outgoing = state_.take_outgoing();
    for (const proto::Message& message : outgoing) {
      const auto frame = proto::encode_message(message);
      if (!frame) co_return std::unexpected(error::Unreadable{to_text(frame.error())});
      const auto written = co_await stream_.write_all(*frame, Clock::now() + kWriteLimit);
      if (written) continue;
      if (written.error().kind == transport::kDeadlinePassed) {
        co_return std::unexpected(error::NoAnswer{});
      }
      co_return closed(written.error().text, state_.let_in());
    }
    co_return StepResult();
  }

  transport::Connection connection_;
  transport::Stream stream_;
  SessionState state_;
  Receiver<SessionCommand>& commands_;
  EventCallback& on_event_;
  proto::FrameParser parser_;
  Instant next_tick_ = Clock::now();
  Wakeup wakeup_;
};

transport::NodeAddress dial_address(const SessionPlan& plan) {
  if (std::holds_alternative<road::Code>(plan.road)) {
    return lan_dial_address(plan.host, shared::lan_addresses());
  }
  return relay_dial_address(plan.host, shared::relay_config());
}

/// No connection when the app gave up first.
using Dialled = Result<std::optional<transport::Connection>, SessionError>;

Task<Dialled> dial(const transport::Endpoint& endpoint, const transport::NodeAddress& address,
                   Receiver<SessionCommand>& commands) {
  const Instant deadline = Clock::now() + kConnectLimit;
  auto attempt = endpoint.connect(address, proto::kAlpn);
  if (!attempt) co_return unreachable(attempt.error().text);
  const Wakeup wakeup;
  attempt->watch(wakeup);
  commands.watch(wakeup);
  while (true) {
    // Input from before there was a connection must not reach the host late.
    while (commands.try_receive()) continue;
    if (commands.finished()) co_return std::nullopt;

    auto connection = attempt->try_finish();
    if (!connection && connection.error().kind == transport::kWrongPeer) {
      co_return std::unexpected(error::WrongHost{});
    }
    if (!connection) co_return unreachable(connection.error().text);
    if (*connection) co_return std::move(*connection);
    if (Clock::now() >= deadline) {
      if (attempt->met_another_node()) co_return std::unexpected(error::WrongHost{});
      co_return unreachable("no answer");
    }
    co_await wait(wakeup, deadline);
  }
}

Result<SessionState> open_state(const SessionPlan& plan) {
  SessionState state(plan.host.id, plan.device_name, plan.device_id, Clock::now());
  if (const auto* invite = std::get_if<road::Invite>(&plan.road)) {
    state.present_invite(invite->token);
  } else if (std::holds_alternative<road::Code>(plan.road)) {
    const auto nonce = random_32_bytes();
    if (!nonce) return fail(nonce);
    state.start_pairing(plan.secret_key.node_id(), *nonce);
  }
  return state;
}

Task<SessionOutcome> converse(const transport::Connection& connection, const SessionPlan& plan,
                              Receiver<SessionCommand>& commands, EventCallback& on_event) {
  auto state = open_state(plan);
  if (!state) co_return unreachable(state.error().text);
  if (!constant_time_equal(connection.peer().bytes, plan.host.id.bytes)) {
    co_return std::unexpected(error::WrongHost{});
  }
  auto stream = connection.open_stream();
  if (!stream) co_return closed(stream.error().text, false);

  SessionLoop loop(connection, std::move(*stream), std::move(*state), commands, on_event);
  co_return co_await loop.run();
}

}  // namespace

Task<SessionOutcome> run_session(SessionPlan plan, Receiver<SessionCommand> commands,
                                 EventCallback on_event) {
  const Executor executor = co_await asio::this_coro::executor;
  const auto endpoint = transport::Endpoint::bind(
      executor, {.secret_key = plan.secret_key, .relays = shared::relay_mode()});
  if (!endpoint) co_return unreachable(endpoint.error().text);

  const transport::NodeAddress address = dial_address(plan);
  const Dialled dialled = co_await dial(*endpoint, address, commands);
  SessionOutcome outcome;
  if (!dialled) {
    outcome = fail(dialled);
  } else if (const auto& connection = *dialled) {
    outcome = co_await converse(*connection, plan, commands, on_event);
  }
  // Closes the connection too, with code 0.
  co_await endpoint->close();
  co_return outcome;
}

}  // namespace dorvik::viewer
