#include "viewer/src/session/host_clock.h"

#include <algorithm>
#include <vector>

namespace dorvik::viewer {
namespace {

/// Enough to hold one quick round trip, and few enough to follow a clock that is set.
constexpr std::size_t kSamplesKept = 10;

}  // namespace

void HostClock::note_pong(const proto::Pong& pong, std::uint64_t now) {
  if (now < pong.sent_micros) return;
  const std::uint64_t rtt = now - pong.sent_micros;
  samples_.push_back({.rtt = rtt, .offset = pong.reply_micros - (pong.sent_micros + rtt / 2)});
  if (samples_.size() > kSamplesKept) samples_.pop_front();
}

std::optional<std::uint64_t> HostClock::last_rtt() const {
  if (samples_.empty()) return std::nullopt;
  return samples_.back().rtt;
}

std::uint64_t HostClock::typical_rtt() const {
  if (samples_.empty()) return 0;
  std::vector<std::uint64_t> rtts(samples_.size());
  std::ranges::transform(samples_, rtts.begin(), &ClockSample::rtt);
  const auto middle = rtts.begin() + static_cast<std::ptrdiff_t>((rtts.size() - 1) / 2);
  std::ranges::nth_element(rtts, middle);
  return *middle;
}

std::optional<std::uint64_t> HostClock::to_local_time(std::uint64_t host_time) const {
  if (samples_.empty()) return std::nullopt;
  // The quickest round trip leaves the least room for the two ways to differ.
  return host_time - std::ranges::min_element(samples_, {}, &ClockSample::rtt)->offset;
}

}  // namespace dorvik::viewer
