// What travels to the decode thread.
#pragma once

#include <cstdint>

#include "base/src/bytes.h"
#include "base/src/clock.h"

namespace dorvik::app {

struct VideoPacket {
  /// One access unit.
  Bytes bytes;
  /// On this computer's wall clock. The latency report measures from here.
  std::uint64_t frame_time_us = 0;
  Instant sent_at;
  /// How many `DisplayChosen` events the session raised before this frame. The surface announces
  /// the first picture of each choice; the count travels with the frames, so that a picture of the
  /// display before, still on its way, cannot be taken for it.
  std::uint64_t display_choice = 0;
};

}  // namespace dorvik::app
