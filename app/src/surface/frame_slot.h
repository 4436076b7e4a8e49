// Where the decode thread leaves its newest picture for the main thread. Neither ever waits for the
// other. Safe on any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "app/src/decode/decoder.h"
#include "base/src/wakeup.h"

namespace dorvik::app {

struct DecodedPicture {
  Picture picture;
  /// These two are the packet's.
  std::uint64_t frame_time_us = 0;
  std::uint64_t display_choice = 0;
  /// When it was put into the slot, on the wall clock.
  std::uint64_t handed_over_us = 0;
  /// The packets and pictures thrown away since the picture before.
  std::uint64_t dropped = 0;
};

class FrameSlot {
 public:
  /// A decode thread reads this once, and may leave pictures until the next `clear`.
  std::uint64_t generation() const;

  /// Replaces a picture that has not been taken. False for a generation that is over.
  bool put_picture(std::uint64_t generation, DecodedPicture picture);

  std::optional<DecodedPicture> take_picture();

  void clear();

  /// Notified of each picture.
  const Wakeup& wakeup() const { return wakeup_; }

 private:
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::optional<DecodedPicture> pending_;
  Wakeup wakeup_;
};

}  // namespace dorvik::app
