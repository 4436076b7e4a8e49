#include "host/src/video/queue.h"

#include <utility>

namespace dorvik::host {

void VideoQueue::set_budget(std::uint32_t bit_rate) {
  const std::lock_guard lock(mutex_);
  budget_ = std::size_t{bit_rate} / 8 * 15 / 100;
}

void VideoQueue::push(Bytes frame, bool is_keyframe) {
  const std::lock_guard lock(mutex_);
  if (is_keyframe) {
    if (over_budget()) {
      count_drops(frames_.size());
      frames_.clear();
      queued_bytes_ = 0;
    }
    flow_ = Flow::Normal;
  } else if (flow_ == Flow::Normal && over_budget()) {
    flow_ = Flow::Dropping;
  }

  if (flow_ != Flow::Normal) return count_drops(1);
  queued_bytes_ += frame.size();
  frames_.push_back(std::move(frame));
  watchers_.notify();
}

std::optional<Bytes> VideoQueue::pop() {
  const std::lock_guard lock(mutex_);
  if (frames_.empty()) return std::nullopt;
  Bytes frame = std::move(frames_.front());
  frames_.pop_front();
  queued_bytes_ -= frame.size();
  return frame;
}

void VideoQueue::skip() {
  const std::lock_guard lock(mutex_);
  flow_ = Flow::Dropping;
  count_drops(1);
}

std::optional<std::uint64_t> VideoQueue::take_catch_up() {
  const std::lock_guard lock(mutex_);
  if (flow_ != Flow::Dropping || over_budget()) return std::nullopt;
  flow_ = Flow::KeyframeRequested;
  return std::exchange(dropped_since_catch_up_, 0);
}

std::uint64_t VideoQueue::take_drop_count() {
  const std::lock_guard lock(mutex_);
  return std::exchange(dropped_since_tick_, 0);
}

void VideoQueue::watch(const Wakeup& wakeup) {
  const std::lock_guard lock(mutex_);
  watchers_.add(wakeup);
}

void VideoQueue::count_drops(std::uint64_t count) {
  dropped_since_catch_up_ += count;
  dropped_since_tick_ += count;
}

}  // namespace dorvik::host
