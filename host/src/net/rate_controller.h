// Chooses a video bit rate from the delay that a frame meets: the path's round-trip time and the
// time it waits in the host's own queue to be sent. The least delay seen lately is the path's
// own; whatever recent samples add to it is a queue that the video has built, on the path or,
// where the path keeps its own queue short, in the host. A link that carries nothing at all for a
// while also delays every frame, and may make the queue drop some, but says nothing of how much it
// can carry once it is back: what such a dropout accounts for does not count against the path.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "base/src/clock.h"
#include "transport/src/silence.h"

namespace dorvik::host {

class RateController {
 public:
  /// What a dropout accounted for in a sample.
  struct Spared {
    transport::Silence dropout;
    /// Of the longest wait in the host's queue.
    Duration wait{};
    std::uint64_t dropped_video = 0;
  };

  /// Takes one sample, with the frames dropped since the last, the longest that a frame waited
  /// meanwhile to be sent, and the peer's longest silence since the last. The new rate, if it has
  /// changed.
  std::optional<std::uint32_t> update_rate(Instant now, std::uint64_t dropped_video, Duration rtt,
                                           Duration queue_wait,
                                           std::optional<transport::Silence> silence = {});

  /// In bits a second.
  std::uint32_t rate() const { return rate_; }

  /// The queueing delay at the latest sample, on the path and in the host.
  Duration queue() const { return queue_; }

  /// What a dropout accounted for in the latest sample, if anything.
  const std::optional<Spared>& spared() const { return spared_; }

 private:
  static constexpr std::uint32_t kFirstRate = 15'000'000;

  struct Sample {
    Instant taken;
    Duration delay;
  };

  void note_dropout(transport::Silence dropout);
  std::optional<Spared> spare(Instant now, Duration queue_wait, std::uint64_t dropped_video);
  bool recovering(Instant now) const;
  Duration measure_queue(Instant now, Duration delay);
  std::uint32_t cut_rate(Instant now) const;
  std::uint32_t raised_rate() const;

  std::uint32_t rate_ = kFirstRate;
  Duration queue_{};
  std::deque<Sample> samples_;
  std::optional<Instant> start_;
  Instant last_sample_;
  Instant last_change_;
  std::optional<std::uint32_t> last_cut_from_;
  /// Those that may still account for a sample or a frame that waits, oldest first.
  std::deque<transport::Silence> dropouts_;
  std::optional<Spared> spared_;
};

}  // namespace dorvik::host
