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
  const std::uint64_t serial = started_++;
  frames_.push_back({.is_keyframe = is_keyframe, .serial = serial, .finished = now});
  if (is_keyframe) {
    keyframe_serial_ = serial;
    keyframe_first_number_.reset();
    keyframe_damaged_ = false;
    last_broken_ = false;
  }
}

void SentFrames::add(Bytes datagram, transport::DatagramNumber number, Instant now) {
  Frame& frame = frames_.back();
  frame.finished = now;
  frame.fragments.push_back({std::move(datagram), number});
  if (frame.is_keyframe && !keyframe_first_number_) keyframe_first_number_ = number;
}

void SentFrames::clear() {
  frames_.clear();
  keyframe_serial_.reset();
  keyframe_first_number_.reset();
}

std::optional<SentFrames::Repeat> SentFrames::lost(transport::DatagramNumber number, Instant now,
                                                   Duration rtt) {
  for (Frame& frame : frames_) {
    const auto fragment = std::ranges::find(frame.fragments, number, &Fragment::number);
    if (fragment == frame.fragments.end()) continue;
    // The viewer keeps the last frame until a later one is whole.
    if (&frame == &frames_.back()) return Repeat{.fragment = &*fragment, .worth_until = kNever};
    if (still_of_use(frame, now, rtt)) {
      return Repeat{.fragment = &*fragment, .worth_until = worth_until(frame, rtt)};
    }
    lost_for_good(&frame, number);
    return std::nullopt;
  }
  lost_for_good(nullptr, number);
  return std::nullopt;
}

/// `frame` is null for one forgotten already, which the number then places.
void SentFrames::lost_for_good(const Frame* frame, transport::DatagramNumber number) {
  if (!keyframe_serial_) return;
  const bool since_keyframe = frame ? frame->serial >= *keyframe_serial_
                                    : keyframe_first_number_ && number >= *keyframe_first_number_;
  if (!since_keyframe) return;
  broken_ = true;
  last_broken_ = true;
  if (frame && frame->serial == *keyframe_serial_) keyframe_damaged_ = true;
}

bool SentFrames::still_of_use(const Frame& frame, Instant now, Duration rtt) {
  return now < worth_until(frame, rtt);
}

Instant SentFrames::worth_until(const Frame& frame, Duration rtt) {
  return frame.finished + rtt + (frame.is_keyframe ? kKeyframeMargin : kFrameMargin);
}

}  // namespace dorvik::host
