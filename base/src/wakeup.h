// The one way to wait. Sources keep their own items and only say "look again", so a task can wait
// on several at once, or give up, without losing anything:
//
//   Wakeup wakeup;
//   commands.watch(wakeup);
//   connection.watch(wakeup);
//   while (!done) {
//     ... take what each source has ...
//     co_await wait(wakeup, deadline);
//   }
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/src/clock.h"

namespace dorvik {

/// Any thread may notify; one thread or task waits. A notification that finds nobody waiting is
/// kept for the next wait. Copies are the same wake-up.
class Wakeup {
 public:
  Wakeup();

  void notify() const;

  /// Blocks this thread. False when the deadline came first. Tasks use `wait` of async.h.
  bool block_until(Instant deadline = kNever) const;

  /// Takes the kept notification, if there is one.
  bool take() const;

  /// Hands the next notification to `callback`, on the notifying thread; a kept one at once.
  /// The callback should only pass the word on, and must not use this wake-up.
  void on_next(std::move_only_function<void()> callback) const;

  /// Withdraws the callback, or waits while it runs. False when a notification has gone to it
  /// already.
  bool withdraw() const;

 private:
  friend class Watchers;
  struct State;
  std::shared_ptr<State> state_;
};

/// The wake-ups that watch one source, for as long as each exists. Its owner guards it.
class Watchers {
 public:
  void add(const Wakeup& wakeup);
  void notify();

 private:
  std::vector<std::weak_ptr<Wakeup::State>> watchers_;
};

}  // namespace dorvik
