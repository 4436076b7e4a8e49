#include "base/src/wakeup.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace dorvik {

struct Wakeup::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool notified = false;
  std::move_only_function<void()> callback;

  void notify() {
    decltype(callback) waiting;  // Destroyed after the lock is released.
    std::unique_lock lock(mutex);
    waiting = std::exchange(callback, nullptr);
    notified = !waiting;
    // Under the lock, so that `withdraw` waits for it: a detached thread must not still be posting
    // to a runtime that has dropped the waiting task and is gone.
    if (waiting) return waiting();
    lock.unlock();
    changed.notify_one();
  }
};

Wakeup::Wakeup() : state_(std::make_shared<State>()) {}

void Wakeup::notify() const { state_->notify(); }

bool Wakeup::block_until(Instant deadline) const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_until(lock, deadline, [this] { return state_->notified; });
  return std::exchange(state_->notified, false);
}

bool Wakeup::take() const {
  const std::lock_guard lock(state_->mutex);
  return std::exchange(state_->notified, false);
}

void Wakeup::on_next(std::move_only_function<void()> callback) const {
  std::unique_lock lock(state_->mutex);
  if (std::exchange(state_->notified, false)) {
    lock.unlock();
    callback();
  } else {
    state_->callback = std::move(callback);
  }
}

bool Wakeup::withdraw() const {
  const std::lock_guard lock(state_->mutex);
  return std::exchange(state_->callback, nullptr) != nullptr;
}

void Watchers::add(const Wakeup& wakeup) {
  std::erase_if(watchers_, [](const auto& watcher) { return watcher.expired(); });
  watchers_.push_back(wakeup.state_);
}

void Watchers::notify() {
  for (const auto& watcher : watchers_) {
    if (const auto state = watcher.lock()) state->notify();
  }
}

}  // namespace dorvik
