// Coroutines and how they wait. All tasks of one `Runtime` run on one thread, so they share state
// without locks; other threads reach them through channels.
//
// g++ 12.2 miscompiles two things without a warning:
// - It destroys an object twice when a `co_await` expression holds an aggregate temporary, a
//   lambda that captures by value or a `?:` of class type. Name such values first.
// - A coroutine whose outermost block declares no variable crashes, or never runs, if it has a
//   `co_await` in the condition of an `if`, a loop or a `switch` (GCC bug 106188). Declare one.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/src/channel.h"
#include "base/src/clock.h"
#include "base/src/wakeup.h"

namespace dorvik {

namespace asio = boost::asio;

template <typename T = void>
using Task = asio::awaitable<T>;
using Executor = asio::any_io_executor;

/// Runs a task to its end, or until its runtime is destroyed. Safe on any thread.
void spawn(const Executor& executor, Task<> task);

/// A task that is aborted when this handle goes, which must be on the task's thread. It unwinds
/// from its current wait a moment later, so it must own whatever its destructors touch.
class ScopedTask {
 public:
  ScopedTask() = default;
  ScopedTask(const Executor& executor, Task<> task);
  ScopedTask(ScopedTask&&) noexcept = default;
  ScopedTask& operator=(ScopedTask other) noexcept {
    abort_.swap(other.abort_);
    return *this;
  }
  ~ScopedTask();

 private:
  struct Abort;
  std::shared_ptr<Abort> abort_;
};

/// Waits for a notification. False when the deadline came first.
Task<bool> wait(Wakeup wakeup, Instant deadline = kNever);

Task<> sleep_until(Instant deadline);
Task<> sleep_for(Duration duration);

/// Waits until `ready()`, asking whenever `source` changes. False when the deadline came first.
template <typename Source, typename Predicate>
Task<bool> wait_until_ready(const Source& source, Predicate ready, Instant deadline = kNever) {
  if (ready()) co_return true;
  const Wakeup wakeup;
  source.watch(wakeup);
  while (!ready()) {
    if (!co_await wait(wakeup, deadline)) co_return ready();
  }
  co_return true;
}

/// The next item. Nothing at the channel's end or the deadline; `finished` tells which.
template <typename T>
Task<std::optional<T>> receive(Receiver<T>& receiver, Instant deadline = kNever) {
  const Wakeup wakeup;
  receiver.watch(wakeup);
  while (true) {
    if (auto item = receiver.try_receive()) co_return item;
    if (receiver.finished()) co_return std::nullopt;
    if (!co_await wait(wakeup, deadline)) co_return std::nullopt;
  }
}

/// Sends once the channel is below its capacity. False when the receiver is gone.
template <typename T>
Task<bool> send_when_room(const Sender<T>& sender, T item) {
  const auto has_room = [&sender] { return !sender.full(); };
  co_await wait_until_ready(sender, has_room);
  co_return sender.send(std::move(item));
}

}  // namespace dorvik
