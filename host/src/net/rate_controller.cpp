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
/// After a dropout the backlog that it left, the repairs, the keyframe and the regrowth of the
/// congestion window take up to about as long again to clear, and no longer than this.
constexpr Duration kLongestRecovery = 500ms;

/// When the link has recovered from a dropout, as far as the samples can tell.
Instant recovered(const transport::Silence& dropout) {
  return dropout.to + std::min(dropout.length(), kLongestRecovery);
}

/// How much of a frame's `wait` fell in a dropout or the recovery after it. The frame may have left
/// at any time since the previous sample, so this takes the time that overlaps them most.
Duration explained_wait(const transport::Silence& dropout, Instant previous, Instant now,
                        Duration wait) {
  const Instant recovery_end = recovered(dropout);
  const Instant left = std::clamp(recovery_end, previous, now);
  return std::max(Duration{}, std::min(left, recovery_end) - std::max(left - wait, dropout.from));
}

}  // namespace

std::optional<std::uint32_t> RateController::update_rate(
    Instant now, std::uint64_t dropped_video, Duration rtt, Duration queue_wait,
    std::optional<transport::Silence> silence) {
  if (!start_) start_ = last_sample_ = last_change_ = now;
  if (silence && silence->length() > rtt + kSilenceBeyondRoundTrip) note_dropout(*silence);
  spared_ = spare(now, queue_wait, dropped_video);
  last_sample_ = now;
  const Spared spared = spared_.value_or(Spared{});
  queue_ = measure_queue(now, rtt + queue_wait - spared.wait);

  const Duration since_change = now - last_change_;
  const bool overloaded = queue_ > kLongQueue || dropped_video > spared.dropped_video;
  std::uint32_t next = rate_;
  if (overloaded && since_change >= kCutSpacing) {
    next = cut_rate(now);
  } else if (queue_ < kQuietQueue && since_change >= kRaiseSpacing && !recovering(now)) {
    next = raised_rate();
  }
  if (next == rate_) return std::nullopt;

  if (next < rate_) last_cut_from_ = rate_;
  last_change_ = now;
  rate_ = next;
  return rate_;
}

void RateController::note_dropout(transport::Silence dropout) {
  // One that goes on is given at every sample, longer.
  if (!dropouts_.empty() && dropouts_.back().from == dropout.from) {
    dropouts_.back().to = std::max(dropouts_.back().to, dropout.to);
  } else {
    dropouts_.push_back(dropout);
  }
}

/// What the dropouts account for in a sample: the most of its longest wait that one of them
/// does, and its drops when that leaves no more of the wait than a short queue. The host's queue
/// drops frames once they have waited long, and then those that come before the keyframe that
/// mends the picture, which wait for nothing.
std::optional<RateController::Spared> RateController::spare(Instant now, Duration queue_wait,
                                                            std::uint64_t dropped_video) {
  // This sample, the next ones and every frame that waits now came after these had recovered.
  std::erase_if(dropouts_, [&](const auto& dropout) {
    return recovered(dropout) <= std::min(last_sample_, now - queue_wait);
  });
  std::optional<Spared> best;
  for (const transport::Silence& dropout : dropouts_) {
    const Duration explained = explained_wait(dropout, last_sample_, now, queue_wait);
    const bool within = dropout.from < now && last_sample_ < recovered(dropout);
    if ((within || explained > Duration{}) && (!best || explained > best->wait)) {
      best = Spared{.dropout = dropout, .wait = explained};
    }
  }
  if (best && queue_wait - best->wait < kLongQueue) best->dropped_video = dropped_video;
  if (best && best->wait == Duration{} && best->dropped_video == 0) return std::nullopt;
  return best;
}

/// A link that is still recovering from a dropout tells nothing of how much more it could carry.
bool RateController::recovering(Instant now) const {
  return std::ranges::any_of(dropouts_,
                             [&](const auto& dropout) { return now < recovered(dropout); });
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
