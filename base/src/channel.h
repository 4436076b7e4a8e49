// Queues between threads and tasks, with many senders and one receiver. An item stays queued until
// it is taken, and what is queued is delivered before the channel reports its end. Tasks wait with
// `receive` and `send_when_room` of async.h.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/src/wakeup.h"

namespace dorvik {
namespace detail {

template <typename T>
struct Queue {
  std::mutex mutex;
  std::deque<T> items;
  std::size_t capacity = 0;
  bool has_senders = true;
  bool has_receiver = true;
  Watchers receiver;
  Watchers senders;
};

/// Shared by all senders; the channel ends with it.
template <typename T>
struct SendingSide {
  std::shared_ptr<Queue<T>> queue;

  explicit SendingSide(std::shared_ptr<Queue<T>> shared) : queue(std::move(shared)) {}
  SendingSide(const SendingSide&) = delete;
  ~SendingSide() {
    const std::lock_guard lock(queue->mutex);
    queue->has_senders = false;
    queue->receiver.notify();
  }
};

}  // namespace detail

/// Copyable. The channel ends when the last copy is gone.
template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::SendingSide<T>> side) : side_(std::move(side)) {}

  /// Never waits, whatever the capacity. False, and the item is dropped, without a receiver.
  bool send(T item) const {
    auto& queue = *side_->queue;
    const std::lock_guard lock(queue.mutex);
    if (!queue.has_receiver) return false;
    queue.items.push_back(std::move(item));
    queue.receiver.notify();
    return true;
  }

  bool full() const {
    const std::lock_guard lock(side_->queue->mutex);
    return side_->queue->items.size() >= side_->queue->capacity;
  }

  /// True once the receiver is gone.
  bool closed() const {
    const std::lock_guard lock(side_->queue->mutex);
    return !side_->queue->has_receiver;
  }

  /// Notifies `wakeup` when a full channel gets room, and when the receiver goes.
  void watch(const Wakeup& wakeup) const {
    const std::lock_guard lock(side_->queue->mutex);
    side_->queue->senders.add(wakeup);
  }

 private:
  template <typename>
  friend class WeakSender;
  std::shared_ptr<detail::SendingSide<T>> side_;
};

/// Sends while a `Sender` exists, without keeping the channel open.
template <typename T>
class WeakSender {
 public:
  WeakSender() = default;
  explicit WeakSender(const Sender<T>& sender) : side_(sender.side_) {}

  bool send(T item) const {
    auto side = side_.lock();
    return side && Sender<T>(std::move(side)).send(std::move(item));
  }

 private:
  std::weak_ptr<detail::SendingSide<T>> side_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::Queue<T>> queue) : queue_(std::move(queue)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    queue_.swap(other.queue_);
    return *this;
  }
  ~Receiver() {
    if (!queue_) return;
    std::deque<T> unread;  // Destroyed after the lock is released: items may hold channels.
    const std::lock_guard lock(queue_->mutex);
    unread.swap(queue_->items);
    queue_->has_receiver = false;
    queue_->senders.notify();
  }

  std::optional<T> try_receive() {
    const std::lock_guard lock(queue_->mutex);
    if (queue_->items.empty()) return std::nullopt;
    if (queue_->items.size() == queue_->capacity) queue_->senders.notify();
    std::optional<T> item(std::in_place, std::move(queue_->items.front()));
    queue_->items.pop_front();
    return item;
  }

  /// Blocks this thread. Nothing at the channel's end or the deadline; `finished` tells which.
  std::optional<T> receive_blocking(Instant deadline = kNever) {
    const Wakeup wakeup;
    watch(wakeup);
    do {
      if (auto item = try_receive()) return item;
    } while (!finished() && wakeup.block_until(deadline));
    return std::nullopt;
  }

  /// True once every sender is gone and every item taken.
  bool finished() const {
    const std::lock_guard lock(queue_->mutex);
    return !queue_->has_senders && queue_->items.empty();
  }

  /// Notifies `wakeup` of every later item and of the channel's end.
  void watch(const Wakeup& wakeup) const {
    const std::lock_guard lock(queue_->mutex);
    queue_->receiver.add(wakeup);
  }

 private:
  std::shared_ptr<detail::Queue<T>> queue_;
};

/// `auto [sender, receiver] = make_channel<Command>();`
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(
    std::size_t capacity = std::numeric_limits<std::size_t>::max()) {
  auto queue = std::make_shared<detail::Queue<T>>();
  queue->capacity = capacity;
  return {Sender<T>(std::make_shared<detail::SendingSide<T>>(queue)), Receiver<T>(queue)};
}

/// The sending side of a one-shot channel. Dropped unanswered, it ends the channel empty.
template <typename T>
class Reply {
 public:
  explicit Reply(Sender<T> sender) : sender_(std::move(sender)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;

  /// Only the first answer is sent. False when nobody will get this one.
  bool send(T answer) {
    const auto sender = std::exchange(sender_, std::nullopt);
    return sender && sender->send(std::move(answer));
  }

  /// True once it is answered or the asker has stopped waiting.
  bool closed() const { return !sender_ || sender_->closed(); }

  /// Notifies `wakeup` when the asker stops waiting.
  void watch(const Wakeup& wakeup) const {
    if (sender_) sender_->watch(wakeup);
  }

 private:
  std::optional<Sender<T>> sender_;
};

template <typename T>
std::pair<Reply<T>, Receiver<T>> make_oneshot() {
  auto [sender, receiver] = make_channel<T>();
  return {Reply<T>(std::move(sender)), std::move(receiver)};
}

}  // namespace dorvik
