#include "host/src/video/queue.h"

#include <algorithm>
#include <utility>

namespace dorvik::host {

void VideoQueue::set_budget(std::uint32_t bit_rate) {
  const std::lock_guard lock(mutex_);
  budget_ = std::size_t{bit_rate} / 8 * 15 / 100;
}

void VideoQueue::push(Bytes frame, bool is_keyframe, Instant now) {
  const std::lock_guard lock(mutex_);
  if (is_keyframe) {
    if (over_budget()) {
      count_drops(frames_.size());
      frames_.clear();
      queued_bytes_ = 0;
      keyframe_bytes_ = 0;
    }
    flow_ = Flow::Normal;
    keyframe_bytes_ += frame.size();
  } else if (!admits_frame()) {
    return;
  }
  queued_bytes_ += frame.size();
  frames_.push_back({std::move(frame), is_keyframe, now});
  watchers_.notify();
}

bool VideoQueue::admits_frame() {
  switch (flow_) {
    case Flow::Normal:
      if (queued_bytes_ - keyframe_bytes_ <= budget_) return true;
      flow_ = Flow::Dropping;
      count_drops(1);
      return false;
    case Flow::Dropping:
    case Flow::KeyframeRequested:
      count_drops(1);
      return false;
    case Flow::Resyncing:
      return false;
  }
  return false;
}

std::optional<QueuedFrame> VideoQueue::pop() {
  const std::lock_guard lock(mutex_);
  if (frames_.empty()) return std::nullopt;
  QueuedFrame frame = std::move(frames_.front());
  frames_.pop_front();
  queued_bytes_ -= frame.bytes.size();
  if (frame.is_keyframe) keyframe_bytes_ -= frame.bytes.size();
  sending_ = {.is_keyframe = frame.is_keyframe, .queued = frame.queued};
  return frame;
}

void VideoQueue::sent(Instant now) {
  const std::lock_guard lock(mutex_);
  if (!sending_) return;
  longest_wait_ = std::max(longest_wait_, now - sending_->queued);
  if (sending_->is_keyframe) {
    last_keyframe_sent_ = now;
    last_keyframe_damaged_ = false;
  }
  sending_.reset();
}

void VideoQueue::skip() {
  const std::lock_guard lock(mutex_);
  sending_.reset();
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

Duration VideoQueue::take_longest_wait(Instant now) {
  const std::lock_guard lock(mutex_);
  Duration longest = std::exchange(longest_wait_, Duration{});
  if (sending_) longest = std::max(longest, now - sending_->queued);
  if (!frames_.empty()) longest = std::max(longest, now - frames_.front().queued);
  return longest;
}

bool VideoQueue::backlogged() {
  const std::lock_guard lock(mutex_);
  return sending_ && !frames_.empty();
}

bool VideoQueue::drop_until_keyframe() {
  const std::lock_guard lock(mutex_);
  const auto keyframe = std::ranges::find(frames_, true, &QueuedFrame::is_keyframe);
  for (auto frame = frames_.begin(); frame != keyframe; ++frame) {
    queued_bytes_ -= frame->bytes.size();
  }
  frames_.erase(frames_.begin(), keyframe);
  if (!frames_.empty()) return true;
  if (flow_ == Flow::Normal) flow_ = Flow::Resyncing;
  return false;
}

void VideoQueue::keyframe_damaged() {
  const std::lock_guard lock(mutex_);
  last_keyframe_damaged_ = true;
}

bool VideoQueue::keyframe_under_way(Instant now, Duration recently) {
  const std::lock_guard lock(mutex_);
  return keyframe_bytes_ > 0 || (sending_ && sending_->is_keyframe) ||
         (last_keyframe_sent_ && !last_keyframe_damaged_ && now - *last_keyframe_sent_ < recently);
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
