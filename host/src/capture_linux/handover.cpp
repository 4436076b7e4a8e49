#include "host/src/capture_linux/handover.h"

namespace dorvik::host {

std::size_t Handover::free_frame() const {
  const std::lock_guard lock(mutex_);
  for (std::size_t frame = 0; frame < kFrames; ++frame) {
    if (frame != (waiting_ ? waiting_->frame : kFrames) && frame != encoding_) return frame;
  }
  std::unreachable();
}

bool Handover::wait_for_room(Duration preparing, Duration most) {
  const Instant deadline = Clock::now() + most;
  std::unique_lock lock(mutex_);
  while (!failure_) {
    const Instant now = Clock::now();
    const auto due = encode_start_ ? *encode_start_ + encode_time_ - preparing : now;
    if (!waiting_ && due <= now) return true;
    if (now >= deadline) return false;
    room_.wait_until(lock, waiting_ ? deadline : std::min(due, deadline));
  }
  return false;
}

void Handover::put(Turn turn) {
  {
    const std::lock_guard lock(mutex_);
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
  encode_start_ = Clock::now();
  auto turn = std::exchange(waiting_, std::nullopt);
  lock.unlock();
  room_.notify_one();
  return turn;
}

void Handover::finish(const Turn& turn, bool came_as_keyframe) {
  {
    const std::lock_guard lock(mutex_);
    encoding_.reset();
    // A moving average over about four pictures, so that one slow picture moves it little.
    encode_time_ +=
        (Clock::now() - std::exchange(encode_start_, std::nullopt).value() - encode_time_) / 4;
    if (came_as_keyframe) keyframes_.push_back(turn.turn.since);
  }
  room_.notify_one();
}

void Handover::fail(Error error) {
  const std::lock_guard lock(mutex_);
  encoding_.reset();
  failure_ = std::move(error);
  room_.notify_one();
}

}  // namespace dorvik::host
