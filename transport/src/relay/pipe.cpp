#include "transport/src/relay/pipe.h"

#include <netinet/tcp.h>

#include "base/src/socket.h"

namespace dorvik::transport {
namespace {

/// Keeps the backlog in the outbox, where it is bounded, instead of in the kernel's megabytes.
constexpr int kMaxUnsentKernelBytes = 64 << 10;

void tune_for_latency(const Fd& socket) {
  set_socket_option(socket, IPPROTO_TCP, TCP_NODELAY, 1);
  set_socket_option(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, kMaxUnsentKernelBytes);
}

std::string authority_of(const Url& url) {
  const std::string host = url.host.contains(':') ? fmt::format("[{}]", url.host) : url.host;
  return url.port ? fmt::format("{}:{}", host, *url.port) : host;
}

}  // namespace

struct RelayPipe::State {
  Executor executor;
  WebSocket socket;
  Instant deadline;
  /// The first reason, of which the later failures are only the consequence.
  std::optional<Error> closed;
  /// The rest of the message that was read last.
  ByteView unread;
  RelayOutbox outbox;
  bool writing = false;
  Watchers watchers;

  std::unexpected<Error> close(const Error& reason) {
    if (!closed) closed = reason;
    socket.close();
    return std::unexpected(*closed);
  }

  Result<ChannelBinding> finish_handshake(const Result<>& handshake) {
    if (const auto verdict = certificate_verdict(socket.tls_session()); !verdict) {
      return close(verdict.error());
    }
    if (!handshake) return close(handshake.error());
    return channel_binding_of(socket.tls_session());
  }

  static Task<> write_outbox(std::shared_ptr<State> state) {
    while (const auto message = state->outbox.take_message()) {
      if (state->closed) continue;
      const auto written = co_await state->socket.write(*message);
      if (!written) state->close(written.error());
    }
    state->writing = false;
    state->watchers.notify();
  }

  static Task<> close_at_deadline(std::shared_ptr<State> state) {
    while (Clock::now() < state->deadline) co_await sleep_until(state->deadline);
    state->close(Error{"timed out"});
  }
};

Result<RelayPipe> RelayPipe::open(const Executor& executor, Fd socket, const RelayTls& tls,
                                  Instant deadline) {
  tune_for_latency(socket);
  auto session = tls.new_session();
  if (!session) return fail(session);
  auto web =
      WebSocket::create(executor, std::move(socket), std::move(*session), kMaxRelayMessageBytes);
  if (!web) return fail(web);

  const auto state = std::make_shared<State>(executor, std::move(*web), deadline);
  return RelayPipe(state, ScopedTask(executor, State::close_at_deadline(state)));
}

RelayPipe::~RelayPipe() {
  if (state_) close("closed");
}

Task<Result<ChannelBinding>> RelayPipe::connect(const Url& url) {
  std::string authority = authority_of(url);
  std::string path = url.path.empty() ? "/" : url.path;
  const auto handshake = co_await state_->socket.connect(std::move(authority), std::move(path));
  co_return state_->finish_handshake(handshake);
}

Task<Result<ChannelBinding>> RelayPipe::accept() {
  const auto handshake = co_await state_->socket.accept();
  co_return state_->finish_handshake(handshake);
}

Task<Result<RelayFrame>> RelayPipe::receive() {
  if (state_->closed) co_return std::unexpected(*state_->closed);
  if (state_->unread.empty()) {
    const auto message = co_await state_->socket.read();
    if (!message) co_return state_->close(message.error());
    state_->unread = *message;
  }
  co_return take_relay_frame(state_->unread);
}

bool RelayPipe::send(const RelayFrame& frame) {
  if (state_->closed || !state_->outbox.push(frame)) return false;
  // The writer starts once the caller has had its turn, so that a burst shares its messages.
  if (!std::exchange(state_->writing, true)) spawn(state_->executor, State::write_outbox(state_));
  return true;
}

bool RelayPipe::flushed() const { return !state_->writing; }

void RelayPipe::watch(const Wakeup& wakeup) const { state_->watchers.add(wakeup); }

void RelayPipe::put_off_deadline(Instant deadline) { state_->deadline = deadline; }

void RelayPipe::close(std::string_view reason) { state_->close(Error{std::string(reason)}); }

}  // namespace dorvik::transport
