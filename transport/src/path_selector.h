// Chooses the route on which one end of a connection sends. It does no I/O and is handed the time.
//
// The selected route is pinged every second. While it is a relay, the peer's direct addresses are
// pinged too, which also opens our NAT for the peer's pings, and the first to answer is selected.
// While the connection hears nothing, the selected route is pinged often, so that both ends learn
// at once when it carries again. Then, and whenever its pong is late, every other route is pinged
// too: one that answers takes over unless the selected one answers soon after. A dropout that hits
// every route at once therefore leaves the selected one in its place, since it is asked again at
// once and answers as soon as the others do.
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

  /// What a pong, or the passing of time, has shown of the selected route.
  enum class Change { None, Answered, Moved };

  /// The handshake has proved `first`; `others` are only worth trying.
  PathSelector(const Route& first, std::span<const Route> others, Instant now);

  const Route& selected() const { return selected_.route; }

  /// The pings to send now.
  std::vector<Ping> take_due(Instant now);
  /// Selects the route that answered while the selected one was silent, once the selected one
  /// has had its time to answer as well and has not.
  Change take_over_due(Instant now);
  Instant next_due() const;

  /// Pings the selected route at once.
  void check_now(Instant now) { next_check_ = std::min(next_check_, now); }

  /// The connection has heard nothing for longer than an answer takes, though it waits for one.
  /// Until the selected route answers or the silence ends, it is pinged every
  /// `kSilentRecheckInterval`, not every `kRecheckInterval`, and the other routes are pinged too.
  /// Only a peer that answers probes is pinged so often.
  void on_silence(Instant now);
  /// The connection hears the peer again.
  void on_silence_over() { silent_ = false; }

  /// The peer has named addresses of its own.
  void on_addresses(std::span<const SocketAddress> addresses, Instant now);
  /// The peer's ping came over `route`, which proves nothing: a source address can be forged. Gives
  /// our own ping for that route, if it would be better than the selected one or could take over
  /// from it.
  std::optional<Ping> on_ping(const Route& route, Instant now);
  Change on_pong(const Route& route, const ProbeNonce& nonce, Instant now);

 private:
  struct Candidate {
    Route route;
    /// Kept until it is answered, so that a late answer counts.
    std::optional<ProbeNonce> nonce;
    /// When the first ping with that nonce went.
    Instant pinged_at;

    Ping ping(Instant now);
    bool answered_by(const Route& from, const ProbeNonce& echoed) const;
  };

  /// A route that has answered while the selected one has not, and when it takes over unless the
  /// selected one answers first.
  struct Taker {
    Route route;
    Instant due;
    /// Its own, as far as its pong told.
    Duration round_trip;
  };

  /// A better route that answers is selected at once; any other that is not worse only once the
  /// selected one has failed to answer.
  bool is_better(const Route& route) const;
  bool is_worse(const Route& route) const;
  /// Whether every route is pinged, rather than only those better than the selected one.
  bool asks_everywhere() const { return lost_ || silent_ || doubted_; }
  bool searching() const { return asks_everywhere() || !is_direct(selected()); }
  /// When the selected route has let its ping go unanswered for longer than an answer takes.
  Instant overdue_at() const;
  /// Whether the selected route may have stopped carrying, so that another one may take over.
  bool in_doubt() const { return silent_ || unanswered_ > 0; }
  void offer_to_take_over(const Route& route, Duration round_trip, Instant now);
  Change select(std::vector<Candidate>::iterator other, Duration round_trip, Instant now);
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
  /// Between a ping on the selected route and its pong, when a single ping was sent.
  Duration round_trip_;
  std::optional<Taker> taker_;
  bool silent_ = false;
  /// The selected route's pong is overdue, and the other routes have been asked.
  bool doubted_ = false;
  bool lost_ = false;
  bool peer_probes_ = false;

  Instant last_round_ = Instant::min();
  Instant next_round_;
  Duration round_gap_{};
};

}  // namespace dorvik::transport
