#include "host/src/net/rate_controller.h"

#include <algorithm>

namespace dorvik::host {
namespace {

constexpr std::uint32_t kLeastRate = 1'000'000;
constexpr std::uint32_t kMostRate = 40'000'000;
constexpr std::uint32_t kStep = 2'000'000;
/// Near the rate that last overloaded the path, it is probed gently.
constexpr std::uint32_t kCarefulStep = kStep / 5;

/// The path's own delay is forgotten after this long, because routes change.
constexpr auto kBaseWindow = 10s;
/// A queue counts only when every sample of this span shows it.
constexpr auto kRecentWindow = 250ms;

constexpr auto kQuietQueue = 15ms;
constexpr auto kLongQueue = 30ms;
constexpr auto kSevereQueue = 120ms;

/// A change needs time to show in the samples before the next one is made.
constexpr auto kCutSpacing = 250ms;
constexpr auto kRaiseSpacing = 500ms;
/// The first keyframe queues on any path, which is no reason to halve the rate.
constexpr auto kSettlingTime = 2s;

/// A peer that acknowledges nothing for this long beyond a round trip hears nothing of ours: the
/// link has dropped out, which no rate would mend. It acknowledges within 25 ms of a packet.
constexpr auto kSilenceBeyondRoundTrip = 50ms;
/// The frames that waited through a silence, those dropped meanwhile, and the repairs and the
/// keyframe that follow it show in the samples for a while after.
constexpr auto kAfterSilence = 500ms;

}  // namespace

std::optional<std::uint32_t> RateController::update_rate(
    Instant now, std::uint64_t dropped_video, Duration rtt, Duration queue_wait,
    std::optional<transport::Silence> silence) {
  if (!start_) start_ = last_change_ = now;
  if (silence && silence->to - silence->from > rtt + kSilenceBeyondRoundTrip) {
    silence_shows_until_ =
        std::max(silence_shows_until_.value_or(now), silence->to + kAfterSilence);
  }
  if (holding(now)) return std::nullopt;
  queue_ = measure_queue(now, rtt + queue_wait);

  const Duration since_change = now - last_change_;
  const bool overloaded = queue_ > kLongQueue || dropped_video > 0;
  std::uint32_t next = rate_;
  if (overloaded && since_change >= kCutSpacing) {
    next = cut_rate(now);
  } else if (queue_ < kQuietQueue && since_change >= kRaiseSpacing) {
    next = raised_rate();
  }
  if (next == rate_) return std::nullopt;

  if (next < rate_) last_cut_from_ = rate_;
  last_change_ = now;
  rate_ = next;
  return rate_;
}

Duration RateController::measure_queue(Instant now, Duration delay) {
  samples_.push_back({now, delay});
  while (now - samples_.front().taken > kBaseWindow) samples_.pop_front();

  Duration base = delay;
  Duration recent = delay;
  for (const Sample& sample : samples_) {
    base = std::min(base, sample.delay);
    if (now - sample.taken < kRecentWindow) recent = std::min(recent, sample.delay);
  }
  return recent - base;
}

std::uint32_t RateController::cut_rate(Instant now) const {
  const bool severe = queue_ > kSevereQueue && now - *start_ > kSettlingTime;
  return std::max(static_cast<std::uint32_t>(rate_ * (severe ? 0.5 : 0.8)), kLeastRate);
}

std::uint32_t RateController::raised_rate() const {
  const bool near_last_cut =
      last_cut_from_ && rate_ >= 0.85 * *last_cut_from_ && rate_ <= 1.05 * *last_cut_from_;
  return std::min(rate_ + (near_last_cut ? kCarefulStep : kStep), kMostRate);
}

}  // namespace dorvik::host
