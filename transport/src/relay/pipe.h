// One connection between an endpoint and a relay, from either end: frames in both directions, a
// bounded queue for those going out, and a deadline. For the thread of its runtime only.
#pragma once

#include <memory>

#include "base/src/async.h"
#include "base/src/handle.h"
#include "base/src/url.h"
#include "transport/src/relay/tls.h"
#include "transport/src/relay/wire.h"

namespace dorvik::transport {

/// Closes when it is dropped, which must not be during one of its own tasks.
class RelayPipe {
 public:
  /// `socket` is a connected TCP socket. The pipe closes at `deadline`, unless that is put off.
  static Result<RelayPipe> open(const Executor& executor, Fd socket, const RelayTls& tls,
                                Instant deadline);
  RelayPipe(RelayPipe&&) noexcept = default;
  ~RelayPipe();

  /// The handshakes below the frames, as the endpoint or as the relay.
  Task<Result<ChannelBinding>> connect(const Url& url);
  Task<Result<ChannelBinding>> accept();

  /// The next frame. A packet's payload is valid until the next call.
  Task<Result<RelayFrame>> receive();

  /// The next frame, which must be of this kind.
  template <typename Frame>
  Task<Result<Frame>> expect() {
    const auto frame = co_await receive();
    if (!frame) co_return fail(frame);
    if (const auto* wanted = std::get_if<Frame>(&*frame)) co_return *wanted;
    co_return fail("relay frame out of turn");
  }

  /// Never waits. False when the frame is dropped.
  bool send(const RelayFrame& frame);

  /// True when no frame waits to be written.
  bool flushed() const;

  /// Notifies `wakeup` when it becomes `flushed`.
  void watch(const Wakeup& wakeup) const;

  void put_off_deadline(Instant deadline);

  /// Makes what is under way, and all that follows, fail with this reason.
  void close(std::string_view reason);

 private:
  struct State;
  RelayPipe(std::shared_ptr<State> state, ScopedTask watchdog)
      : state_(std::move(state)), watchdog_(std::move(watchdog)) {}

  std::shared_ptr<State> state_;
  ScopedTask watchdog_;
};

}  // namespace dorvik::transport
