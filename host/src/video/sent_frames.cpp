#include "host/src/video/sent_frames.h"

#include <algorithm>

namespace dorvik::host {
namespace {

/// Beyond the round trip: the 25 ms for which a viewer may hold its acknowledgement back, a frame
/// interval and some jitter.
constexpr Duration kFrameMargin = 60ms;
constexpr Duration kKeyframeMargin = 150ms;

}  // namespace

void SentFrames::start(bool is_keyframe, Instant now, Duration rtt) {
  while (!frames_.empty() && !still_of_use(frames_.front(), now, rtt)) frames_.pop_front();
  frames_.push_back({.is_keyframe = is_keyframe, .finished = now});
}

void SentFrames::add(Bytes datagram, transport::DatagramNumber number, Instant now) {
  Frame& frame = frames_.back();
  frame.finished = now;
  frame.fragments.push_back({std::move(datagram), number});
}

SentFrames::Fragment* SentFrames::lost(transport::DatagramNumber number, Instant now,
                                       Duration rtt) {
  for (Frame& frame : frames_) {
    const auto fragment = std::ranges::find(frame.fragments, number, &Fragment::number);
    if (fragment == frame.fragments.end()) continue;
    keyframe_loss_ = keyframe_loss_ || frame.is_keyframe;
    return still_of_use(frame, now, rtt) ? &*fragment : nullptr;
  }
  return nullptr;
}

bool SentFrames::still_of_use(const Frame& frame, Instant now, Duration rtt) {
  return now - frame.finished < rtt + (frame.is_keyframe ? kKeyframeMargin : kFrameMargin);
}

}  // namespace dorvik::host
