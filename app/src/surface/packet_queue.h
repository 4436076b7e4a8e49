// The packets that wait for the decoder, and the rule by which it catches up. It belongs to the
// decode thread.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "app/src/surface/video_packet.h"

namespace dorvik::app {

struct Trim {
  /// How many packets went from before the newest keyframe. Nothing when there was none: then all
  /// went, and so will every packet until one comes.
  std::optional<std::size_t> to_keyframe;

  bool operator==(const Trim&) const = default;
};

std::string to_text(const Trim& trim);

class PacketQueue {
 public:
  void queue_packet(VideoPacket packet);

  /// Drops what can be skipped if the oldest packet has waited too long. Nothing if none went.
  std::optional<Trim> trim_queue(Instant now);

  std::optional<VideoPacket> take_oldest();

  /// How many packets were dropped since the last call.
  std::uint64_t take_dropped() { return std::exchange(dropped_, 0); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::deque<VideoPacket> entries_;
  std::uint64_t dropped_ = 0;
  bool waiting_for_keyframe_ = false;
};

}  // namespace dorvik::app
