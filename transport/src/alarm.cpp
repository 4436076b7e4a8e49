#include "transport/src/alarm.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace dorvik::transport {

struct Alarm::State {
  asio::steady_timer timer;
  std::move_only_function<void()> ring;
  Instant armed_for = kNever;
  bool posted = false;
};

Alarm::Alarm(const Executor& executor, std::move_only_function<void()> ring)
    : state_(std::make_shared<State>(asio::steady_timer(executor), std::move(ring))) {}

void Alarm::ring_by(Instant deadline) {
  // Deadlines mostly move back, and ringing early now and then is cheaper than following each.
  if (deadline >= state_->armed_for) return;
  state_->armed_for = deadline;
  state_->timer.expires_at(deadline);
  state_->timer.async_wait([weak = std::weak_ptr(state_)](boost::system::error_code replaced) {
    const auto state = weak.lock();
    if (!state || replaced) return;
    state->armed_for = kNever;
    state->ring();
  });
}

void Alarm::ring_soon() {
  if (std::exchange(state_->posted, true)) return;
  asio::post(state_->timer.get_executor(), [weak = std::weak_ptr(state_)] {
    const auto state = weak.lock();
    if (!state) return;
    state->posted = false;
    state->ring();
  });
}

}  // namespace dorvik::transport
