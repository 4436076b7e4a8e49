#include "base/src/async.h"

#include <exception>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace dorvik {
namespace {

/// Asio throws from here once the task is aborted. No other exception may leave a task.
Task<> unwind_if_aborted() { co_return; }

/// One wait on a wake-up: a timer that a notification cuts short.
class Sleeper {
 public:
  Sleeper(const Executor& executor, Wakeup wakeup, Instant deadline)
      : timer_(std::make_shared<asio::steady_timer>(executor, deadline)),
        wakeup_(std::move(wakeup)) {
    wakeup_.on_next([executor, timer = std::weak_ptr(timer_)] {
      asio::post(executor, [timer] {
        if (const auto waiting = timer.lock()) waiting->cancel();
      });
    });
  }
  Sleeper(const Sleeper&) = delete;
  ~Sleeper() { wakeup_.withdraw(); }

  asio::steady_timer& timer() { return *timer_; }
  bool was_notified() { return !wakeup_.withdraw(); }

 private:
  std::shared_ptr<asio::steady_timer> timer_;
  Wakeup wakeup_;
};

}  // namespace

struct ScopedTask::Abort {
  Executor executor;
  asio::cancellation_signal signal;
  bool requested = false;
};

void spawn(const Executor& executor, Task<> task) {
  asio::post(executor, [executor, task = std::move(task)]() mutable {
    asio::co_spawn(executor, std::move(task), [](const std::exception_ptr& escaped) {
      if (escaped) std::rethrow_exception(escaped);
    });
  });
}

ScopedTask::ScopedTask(const Executor& executor, Task<> task)
    : abort_(std::make_shared<Abort>(executor)) {
  // Posted, because co_spawn would otherwise run the task's first step inside this constructor.
  asio::post(executor, [executor, abort = abort_, task = std::move(task)]() mutable {
    if (abort->requested) return;
    auto done = [abort](const std::exception_ptr& escaped) {
      if (escaped && !abort->requested) std::rethrow_exception(escaped);
    };
    asio::co_spawn(executor, std::move(task),
                   asio::bind_cancellation_slot(abort->signal.slot(), std::move(done)));
  });
}

ScopedTask::~ScopedTask() {
  if (!abort_) return;
  abort_->requested = true;
  // The only other owner is the task, unless it has ended or its runtime has dropped it.
  if (abort_.use_count() == 1) return;
  // Between two runs of the runtime this has to wait its turn, and the task may end before it.
  const Executor executor = abort_->executor;
  asio::dispatch(executor, [abort = std::move(abort_)] {
    if (abort.use_count() > 1) abort->signal.emit(asio::cancellation_type::terminal);
  });
}

Task<bool> wait(Wakeup wakeup, Instant deadline) {
  // Suspends even for a kept notification, so that a busy task cannot starve the others.
  Sleeper sleeper(co_await asio::this_coro::executor, std::move(wakeup), deadline);
  boost::system::error_code cut_short;
  co_await sleeper.timer().async_wait(asio::redirect_error(asio::use_awaitable, cut_short));
  co_await unwind_if_aborted();
  co_return sleeper.was_notified();
}

Task<> sleep_until(Instant deadline) {
  const Wakeup never_notified;
  co_await wait(never_notified, deadline);
}

Task<> sleep_for(Duration duration) { return sleep_until(Clock::now() + duration); }

}  // namespace dorvik
