#include "app/src/surface/frame_slot.h"

#include <utility>

namespace dorvik::app {

std::uint64_t FrameSlot::generation() const {
  const std::lock_guard lock(mutex_);
  return generation_;
}

bool FrameSlot::put_picture(std::uint64_t generation, DecodedPicture picture) {
  {
    const std::lock_guard lock(mutex_);
    if (generation != generation_) return false;
    if (pending_) picture.dropped += pending_->dropped + 1;
    pending_ = std::move(picture);
  }
  wakeup_.notify();
  return true;
}

std::optional<DecodedPicture> FrameSlot::take_picture() {
  const std::lock_guard lock(mutex_);
  return std::exchange(pending_, std::nullopt);
}

void FrameSlot::clear() {
  const std::lock_guard lock(mutex_);
  ++generation_;
  pending_.reset();
}

}  // namespace dorvik::app
