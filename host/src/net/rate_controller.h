// Chooses a video bit rate from the delay that a frame meets: the path's round-trip time and the
// time it waits in the host's own queue to be sent. The least delay seen lately is the path's
// own; whatever recent samples add to it is a queue that the video has built, on the path or,
// where the path keeps its own queue short, in the host. A link that carries nothing at all for a
// while also delays every frame, but says nothing of how much it can carry once it is back.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "base/src/clock.h"
#include "transport/src/connection.h"

namespace dorvik::host {

class RateController {
 public:
  /// Takes one sample, with the frames dropped since the last, the longest that a frame waited
  /// meanwhile to be sent, and the peer's latest silence. The new rate, if it has changed.
  std::optional<std::uint32_t> update_rate(Instant now, std::uint64_t dropped_video, Duration rtt,
                                           Duration queue_wait,
                                           std::optional<transport::Silence> silence = {});

  /// In bits a second.
  std::uint32_t rate() const { return rate_; }

  /// The queueing delay at the latest sample, on the path and in the host.
  Duration queue() const { return queue_; }

  /// Whether samples are being left alone after a silence.
  bool holding(Instant now) const { return silence_shows_until_ && now < *silence_shows_until_; }

 private:
  static constexpr std::uint32_t kFirstRate = 15'000'000;

  struct Sample {
    Instant taken;
    Duration delay;
  };

  Duration measure_queue(Instant now, Duration delay);
  std::uint32_t cut_rate(Instant now) const;
  std::uint32_t raised_rate() const;

  std::uint32_t rate_ = kFirstRate;
  Duration queue_{};
  std::deque<Sample> samples_;
  std::optional<Instant> start_;
  Instant last_change_;
  std::optional<std::uint32_t> last_cut_from_;
  /// Samples until then still show the frames that waited out a silent link.
  std::optional<Instant> silence_shows_until_;
};

}  // namespace dorvik::host
