#include "host/src/capture_linux/handover.h"

namespace dorvik::host {

std::size_t Handover::free_frame() const {
  const std::lock_guard lock(mutex_);
  for (std::size_t frame = 0; frame < kFrames; ++frame) {
    if (frame != (waiting_ ? waiting_->frame : kFrames) && frame != encoding_) return frame;
  }
  std::unreachable();
}

void Handover::put(Turn turn) {
  {
    const std::lock_guard lock(mutex_);
    if (waiting_) turn.turn.force_keyframe |= waiting_->turn.force_keyframe;
    waiting_ = turn;
  }
  turn_ready_.notify_one();
}

std::vector<Instant> Handover::take_keyframes() {
  const std::lock_guard lock(mutex_);
  return std::exchange(keyframes_, {});
}

std::optional<Error> Handover::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void Handover::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  turn_ready_.notify_one();
}

std::optional<Handover::Turn> Handover::take() {
  std::unique_lock lock(mutex_);
  turn_ready_.wait(lock, [&] { return closed_ || waiting_; });
  if (closed_) return std::nullopt;
  encoding_ = waiting_->frame;
  return std::exchange(waiting_, std::nullopt);
}

void Handover::finish(const Turn& turn, bool came_as_keyframe) {
  const std::lock_guard lock(mutex_);
  encoding_.reset();
  if (came_as_keyframe) keyframes_.push_back(turn.turn.since);
}

void Handover::fail(Error error) {
  const std::lock_guard lock(mutex_);
  encoding_.reset();
  failure_ = std::move(error);
}

}  // namespace dorvik::host
