// Relates the host's wall clock to ours, from its answers to pings. It belongs to one session.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "proto/src/message.h"

namespace dorvik::viewer {

/// All times are microseconds since the epoch. The host's may be anything, so sums wrap.
class HostClock {
 public:
  /// Takes no sample from the answer to a ping that seems to lie in the future.
  void note_pong(const proto::Pong& pong, std::uint64_t now);

  std::optional<std::uint64_t> last_rtt() const;
  /// The middle of the round trips kept, which the one ping that waited out a dropout leaves as it
  /// is. 0 before the first.
  std::uint64_t typical_rtt() const;

  /// Nothing before the first sample.
  std::optional<std::uint64_t> to_local_time(std::uint64_t host_time) const;

 private:
  struct ClockSample {
    std::uint64_t rtt = 0;
    /// The host's clock minus ours.
    std::uint64_t offset = 0;
  };

  std::deque<ClockSample> samples_;
};

}  // namespace dorvik::viewer
