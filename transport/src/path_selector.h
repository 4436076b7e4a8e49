// Chooses the route on which one end of a connection sends. It does no I/O and is handed the time.
//
// The selected route is pinged every second. While it is a relay, the peer's direct addresses are
// pinged too, which also opens our NAT for the peer's pings; once it is lost, every route is. The
// first of them to answer is selected. A direct route that works is never left. While the
// connection hears nothing, the selected route is pinged often, so that both ends learn at once
// when it carries again.
#pragma once

#include <optional>
#include <vector>

#include "base/src/clock.h"
#include "transport/src/probe.h"
#include "transport/src/route.h"

namespace dorvik::transport {

class PathSelector {
 public:
  struct Ping {
    Route route;
    ProbeNonce nonce;
  };

  enum class Change { None, Recovered, Moved };

  /// The handshake has proved `first`; `others` are only worth trying.
  PathSelector(const Route& first, std::span<const Route> others, Instant now);

  const Route& selected() const { return selected_.route; }

  /// The pings to send now.
  std::vector<Ping> take_due(Instant now);
  Instant next_due() const;

  /// Pings the selected route at once.
  void check_now(Instant now) { next_check_ = std::min(next_check_, now); }

  /// The connection has heard nothing for longer than an answer takes, though it waits for one.
  /// Until the selected route answers or the silence ends, it is pinged every
  /// `kSilentRecheckInterval`, not every `kRecheckInterval`. Only a peer that answers probes is
  /// pinged so often.
  void on_silence(Instant now);
  /// The connection hears the peer again.
  void on_silence_over() { silent_ = false; }

  /// The peer has named addresses of its own.
  void on_addresses(std::span<const SocketAddress> addresses, Instant now);
  /// The peer's ping came over `route`, which proves nothing: a source address can be forged. Gives
  /// our own ping for that route, if it would be better than the selected one.
  std::optional<Ping> on_ping(const Route& route, Instant now);
  Change on_pong(const Route& route, const ProbeNonce& nonce, Instant now);

 private:
  struct Candidate {
    Route route;
    /// Kept until it is answered, so that a late answer counts.
    std::optional<ProbeNonce> nonce;

    Ping ping();
    bool answered_by(const Route& from, const ProbeNonce& echoed) const;
  };

  bool is_better(const Route& route) const;
  bool searching() const { return lost_ || !is_direct(selected()); }
  bool given_up() const;
  /// False when it was known.
  bool add(const Route& route);
  void restart_search(Instant now);
  void mark_alive(Instant now);

  Candidate selected_;
  /// The longest known first.
  std::vector<Candidate> others_;

  Instant next_check_;
  /// Pings on the selected route since its last answer, and when the first of them went.
  int unanswered_ = 0;
  Instant unanswered_since_;
  bool silent_ = false;
  bool lost_ = false;
  bool peer_probes_ = false;

  Instant last_round_ = Instant::min();
  Instant next_round_;
  Duration round_gap_{};
};

}  // namespace dorvik::transport
