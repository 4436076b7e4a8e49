// The peer's silences, as a connection reports them. For the thread of the endpoint's runtime.
#pragma once

#include <optional>
#include <utility>

#include "base/src/clock.h"

namespace dorvik::transport {

/// A span in which the peer said nothing while packets of ours awaited its acknowledgement. Long,
/// it is the sign of a link that carried nothing at all.
struct Silence {
  Instant from;
  Instant to;

  Duration length() const { return to - from; }
  bool operator==(const Silence&) const = default;
};

/// Keeps the longest silence until it is taken, so that one which ended between two looks, and
/// was followed by shorter ones, is still seen.
class SilenceRecord {
 public:
  /// The peer has been heard, which ended a silence.
  void ended(Silence silence) { longest_ = longer(longest_, silence); }

  /// The longest silence since the last take, counting the one that goes on since
  /// `unanswered_since`, up to `now`; that one is given again, longer, by a later take.
  std::optional<Silence> take(std::optional<Instant> unanswered_since, Instant now) {
    std::optional<Silence> longest = std::exchange(longest_, std::nullopt);
    if (unanswered_since) longest = longer(longest, Silence{*unanswered_since, now});
    return longest;
  }

 private:
  static Silence longer(std::optional<Silence> kept, Silence silence) {
    return kept && kept->length() >= silence.length() ? *kept : silence;
  }

  std::optional<Silence> longest_;
};

}  // namespace dorvik::transport
