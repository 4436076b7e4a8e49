#include "host/src/video/sent_frames.h"

#include <utility>

namespace dorvik::host {
namespace {

/// Beyond the round trip: the 25 ms for which a viewer may hold its acknowledgement back, a frame
/// interval and some jitter.
constexpr Duration kFrameMargin = 60ms;
constexpr Duration kKeyframeMargin = 150ms;
/// The transport remembers its newest 8,192 datagrams, and reports the loss of no older one.
constexpr std::size_t kRememberedCopies = 8192;

}  // namespace

void SentFrames::start(bool is_keyframe, Instant now, Duration rtt) {
  while (!frames_.empty() && !still_of_use(frames_.front(), now, rtt)) frames_.pop_front();
  const std::uint64_t serial = started_++;
  last_sent_before_last_ = last_sent_;
  frames_.push_back({.is_keyframe = is_keyframe, .serial = serial, .finished = now});
  if (is_keyframe) {
    keyframe_serial_ = serial;
    broken_ = false;
  }
}

void SentFrames::add(Bytes datagram, transport::DatagramNumber number, Instant now) {
  Frame& frame = frames_.back();
  frame.finished = now;
  last_sent_ = now;
  const FragmentId id{.frame = frame.serial, .index = frame.fragments.size()};
  frame.fragments.push_back({.id = id, .datagram = std::move(datagram), .number = number});
  record(number, id);
}

SentFrames::Loss SentFrames::lost(transport::DatagramNumber number, Instant now, Duration rtt) {
  const auto copy = copies_.find(number);
  if (copy == copies_.end()) return NothingLost{};
  const FragmentId fragment = copy->second;
  const Frame* frame = kept_frame(fragment.frame);
  // The viewer keeps the last frame until a later one is whole.
  if (frame && frame == &frames_.back()) return Resend{.fragment = fragment, .worth_until = kNever};
  if (frame && still_of_use(*frame, now, rtt)) {
    return Resend{.fragment = fragment, .worth_until = worth_until(*frame, rtt)};
  }
  lost_for_good(fragment.frame);
  return TooLate{};
}

const Bytes& SentFrames::datagram(FragmentId fragment) const {
  return frames_.at(fragment.frame - frames_.front().serial).fragments.at(fragment.index).datagram;
}

void SentFrames::resent(FragmentId fragment, transport::DatagramNumber number) {
  Frame* frame = kept_frame(fragment.frame);
  if (!frame) return;
  transport::DatagramNumber& newest = frame->fragments.at(fragment.index).number;
  copies_.erase(newest);
  newest = number;
  record(number, fragment);
}

void SentFrames::silence_ended(Instant from, Instant to, Duration rtt) {
  // The last frame is repaired however late, which mends a still screen.
  const bool sent_in_it = last_sent_before_last_ && *last_sent_before_last_ >= from;
  if (sent_in_it && outlasts_use(from, to, rtt)) lost_for_good(started_ - 2);
}

bool SentFrames::outlasts_use(Instant from, Instant now, Duration rtt) {
  return now - from > rtt + kKeyframeMargin;
}

std::optional<PictureBreak> SentFrames::take_break() {
  if (!break_) return std::nullopt;
  frames_.clear();
  copies_.clear();
  return std::exchange(break_, std::nullopt);
}

SentFrames::Frame* SentFrames::kept_frame(std::uint64_t serial) {
  if (frames_.empty() || serial < frames_.front().serial || serial > frames_.back().serial) {
    return nullptr;
  }
  return &frames_[serial - frames_.front().serial];
}

void SentFrames::record(transport::DatagramNumber number, FragmentId fragment) {
  copies_.insert_or_assign(number, fragment);
  if (copies_.size() > kRememberedCopies) copies_.erase(copies_.begin());
}

void SentFrames::lost_for_good(std::uint64_t serial) {
  if (!keyframe_serial_ || serial < *keyframe_serial_) return;
  broken_ = true;
  if (!break_) break_.emplace();
  if (serial == *keyframe_serial_) break_->keyframe_lost = true;
}

bool SentFrames::still_of_use(const Frame& frame, Instant now, Duration rtt) {
  return now < worth_until(frame, rtt);
}

Instant SentFrames::worth_until(const Frame& frame, Duration rtt) {
  return frame.finished + rtt + (frame.is_keyframe ? kKeyframeMargin : kFrameMargin);
}

}  // namespace dorvik::host
