// The rules by which one connection notices that its peer has gone silent, and what it does when
// the peer is heard again. It does no I/O and is handed the time and the session's probe time-out;
// for the thread of the endpoint's runtime.
//
// Two spans are watched, each measured against one probe time-out: a silence, in which the peer
// says nothing while packets of ours await its acknowledgement, and a quiet, in which it says
// nothing at all. Each is told of once, when it has lasted that long; a silence then also has the
// session resume once, as soon as the peer or the selected route is heard.
#pragma once

#include <optional>

#include "transport/src/silence.h"

namespace dorvik::transport {

class SilenceWatch {
 public:
  /// Packets of ours have gone out; `awaiting` says whether some that the peer must acknowledge
  /// are in flight now.
  void on_sent(bool awaiting, Instant now);
  /// The session has taken in a packet of the peer's, after which `awaiting` says whether some of
  /// ours still await its acknowledgement. True when it ends a silence that was told of.
  bool on_heard(bool awaiting, Duration probe_timeout, Instant now);
  /// The selected route has answered a probe, or another route has taken over.
  void on_route_answered(Duration probe_timeout, Instant now);
  /// A probe of the peer's own has come, fresh and sealed with the connection's keys: it reaches
  /// us again, a round trip before a packet of its session would answer ours. True when that ends
  /// a silence.
  bool on_peer_probe(Duration probe_timeout, Instant now);

  /// The last silence to have ended: from when the peer last answered to the first sign of it
  /// since, packet or probe. It stays for every reader to see; the next has a later `from`.
  std::optional<Silence> last_ended() const { return last_ended_; }
  /// Since when the peer has said nothing while packets of ours await it; nothing while none do,
  /// and once a probe of its has shown that it reaches us again.
  std::optional<Instant> unanswered_since() const;

  /// True once for each silence, as soon as the peer is silent: the router then pings often, so
  /// that we learn at once when the peer is back.
  bool take_silence(Duration probe_timeout, Instant now);
  /// True once each time the peer has said nothing at all for a probe time-out since it was last
  /// heard: the router then checks the selected route, since the peer may be sending over a route
  /// that no longer carries.
  bool take_quiet(Duration probe_timeout, Instant now);
  /// When `take_silence` or `take_quiet` is next due to be asked.
  Instant next_due(Duration probe_timeout) const;

  /// Whether the session is to resume after the silence, as soon as that is safe.
  bool resume_pending() const { return resume_pending_; }
  /// The session has resumed.
  void resumed() { resume_pending_ = false; }

  /// The longest silence since the last take, counting the one that goes on.
  std::optional<Silence> take_longest(Instant now) {
    return silences_.take(unanswered_since_, now);
  }

 private:
  /// Whether the peer has said nothing for a probe time-out while packets of ours await it. Our
  /// next probe may then be far off, the loss timer having doubled at each one.
  bool silent(Duration probe_timeout, Instant now) const;
  /// Once for each silence, the session is to resume.
  void ask_resume();
  /// True when the silence going on has not ended already.
  bool end_silence(Duration probe_timeout, Instant now);

  /// Since when the peer has said nothing while packets of ours await its acknowledgement.
  std::optional<Instant> unanswered_since_;
  bool silence_told_ = false;
  /// When the peer was last heard.
  std::optional<Instant> heard_at_;
  bool quiet_told_ = false;
  /// The start of the silence that has made the session resume, or will.
  std::optional<Instant> resumed_silence_;
  bool resume_pending_ = false;
  SilenceRecord silences_;
  std::optional<Silence> last_ended_;
};

}  // namespace dorvik::transport
