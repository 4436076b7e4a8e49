#include "app/src/surface/packet_queue.h"

#include <algorithm>

#include "base/src/format.h"
#include "host/src/shared/annexb.h"

namespace dorvik::app {
namespace {

/// A picture later than this does more harm than a jump.
constexpr auto kLongestWait = 150ms;

/// This reads the whole packet, so it is only asked once the decoder has fallen behind.
bool is_keyframe(const VideoPacket& packet) { return shared::has_idr_slice(packet.bytes); }

}  // namespace

std::string to_text(const Trim& trim) {
  return trim.to_keyframe ? fmt::format("ToKeyframe({})", *trim.to_keyframe) : "All";
}

void PacketQueue::queue_packet(VideoPacket packet) {
  waiting_for_keyframe_ = waiting_for_keyframe_ && !is_keyframe(packet);
  if (waiting_for_keyframe_) {
    ++dropped_;
  } else {
    entries_.push_back(std::move(packet));
  }
}

std::optional<Trim> PacketQueue::trim_queue(Instant now) {
  if (entries_.empty() || now - entries_.front().sent_at <= kLongestWait) return std::nullopt;

  const auto newest_keyframe = std::find_if(entries_.rbegin(), entries_.rend(), is_keyframe);
  if (newest_keyframe == entries_.rend()) {
    dropped_ += std::exchange(entries_, {}).size();
    waiting_for_keyframe_ = true;
    return Trim{};
  }
  const auto first_kept = std::prev(newest_keyframe.base());
  const auto count = static_cast<std::size_t>(first_kept - entries_.begin());
  if (count == 0) return std::nullopt;
  entries_.erase(entries_.begin(), first_kept);
  dropped_ += count;
  return Trim{.to_keyframe = count};
}

std::optional<VideoPacket> PacketQueue::take_oldest() {
  if (entries_.empty()) return std::nullopt;
  VideoPacket oldest = std::move(entries_.front());
  entries_.pop_front();
  return oldest;
}

}  // namespace dorvik::app
