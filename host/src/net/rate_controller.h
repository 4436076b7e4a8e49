// Chooses a video bit rate from the path's round-trip time. The least time seen lately is the
// path's own delay; whatever recent samples add to it is a queue that the video has built.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "base/src/clock.h"

namespace dorvik::host {

class RateController {
 public:
  /// Takes one sample, with the frames dropped since the last. The new rate, if it has changed.
  std::optional<std::uint32_t> update_rate(Instant now, std::uint64_t dropped_video, Duration rtt);

  /// In bits a second.
  std::uint32_t rate() const { return rate_; }

  /// The queueing delay at the latest sample.
  Duration queue() const { return queue_; }

 private:
  static constexpr std::uint32_t kFirstRate = 15'000'000;

  struct Sample {
    Instant taken;
    Duration rtt;
  };

  Duration measure_queue(Instant now, Duration rtt);
  std::uint32_t cut_rate(Instant now) const;
  std::uint32_t raised_rate() const;

  std::uint32_t rate_ = kFirstRate;
  Duration queue_{};
  std::deque<Sample> samples_;
  std::optional<Instant> start_;
  Instant last_change_;
  std::optional<std::uint32_t> last_cut_from_;
};

}  // namespace dorvik::host
