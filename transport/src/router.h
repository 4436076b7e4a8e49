// Puts one connection's packets on the network. A dial goes out over all of its routes until one
// answers; the handshake then keeps to the route that answered, as an accepted connection keeps to
// the one its attempt came over; once the handshake is over, probing selects the route.
#pragma once

#include <optional>
#include <vector>

#include "transport/src/network.h"
#include "transport/src/path_selector.h"

namespace dorvik::transport {

class Router {
 public:
  /// For a dial.
  Router(Network& network, std::vector<Route> routes, Instant now);
  /// For an attempt that came over `route`.
  Router(Network& network, const Route& route);

  /// The one route that packets take: the answered one, and after the handshake the one that
  /// probing selects. Nothing while a dial waits for an answer.
  const Route* route() const;
  /// Whether a dial still waits for its first answer, and so goes out over all of its routes.
  bool awaits_answer() const { return route() == nullptr; }

  /// Whether a QUIC packet that came over `from` may be read.
  bool admits(const Route& from) const;
  /// The peer's first true answer came over `from`, which counts as hearing it there.
  void answered_over(const Route& from, Instant now);
  /// A packet that the session took in came over `from`.
  void heard_over(const Route& from, Instant now);
  /// The handshake is over.
  void start_probing(ProbeCipher cipher, Instant now);

  /// Whether a dial has routes besides `route`.
  bool has_routes_besides(const Route& route) const;
  /// Whether the route that answered a dial has said nothing since for too long, while the dial
  /// has other routes; once for each silence.
  bool take_handshake_silence(Instant now);
  /// Tells the silent route `farewell`, so that a new handshake goes out over every route of the
  /// dial. The silent one stays among them, unless it has fallen silent after an answer before.
  void widen(ByteView farewell, Instant now);
  /// Gives up `route`, where whoever answered failed the handshake, and tells it `farewell`, so
  /// that a new handshake goes out over the others.
  void pass_over(const Route& route, ByteView farewell, Instant now);

  void send(Packets packets);
  void send(ByteView packet) { send(Packets(&packet, 1)); }

  /// What a probe has shown: whether it was the peer's, fresh, and what became of the route.
  struct ProbeNews {
    bool fresh = false;
    PathSelector::Change change = PathSelector::Change::None;
  };
  /// `peer_id` is the connection id that the peer knows this connection by.
  ProbeNews on_probe(const Route& from, const SealedProbe& sealed, ByteView peer_id, Instant now);
  /// Sends what is due, and gives the change of route that is due with it.
  PathSelector::Change send_due(ByteView peer_id, Instant now);
  Instant next_due() const;
  /// The connection hears nothing, though it waits for an answer.
  void on_silence(Instant now) {
    if (probing_) probing_->selector.on_silence(now);
  }
  /// The connection has heard nothing for a while, whether or not it waits for an answer.
  void check_selected(Instant now) {
    if (probing_) probing_->selector.check_now(now);
  }
  /// The connection hears the peer again.
  void on_silence_over() {
    if (probing_) probing_->selector.on_silence_over();
  }
  /// Tells a relayed peer at once, since it may now be able to reach us.
  void on_candidates_changed(Instant now);

 private:
  struct Probing {
    PathSelector selector;
    ProbeCipher cipher;
  };

  void send_probe(const Route& route, Probe probe, ByteView peer_id);
  void start_afresh(Instant now);
  Instant handshake_silence_due() const;

  Network& network_;
  /// The routes that a dial may still take: those it was given, less those it gave up.
  std::vector<Route> dial_routes_;
  /// When an unanswered dial turns to the relays as well; never, once it has.
  Instant relays_due_ = kNever;
  std::vector<Bytes> held_for_relays_;
  /// The route of the dial's answer, or of the accepted attempt, until probing takes over.
  std::optional<Route> answered_;
  /// When the answered route last gave something that the session took in, or the answer itself,
  /// until its silence is taken.
  std::optional<Instant> last_heard_;
  /// How long the answered route may be silent before the dial widens: twice as long each time.
  Duration handshake_patience_;
  /// The routes that have answered a dial and then fallen silent.
  std::vector<Route> fell_silent_;
  std::optional<Probing> probing_;
};

}  // namespace dorvik::transport
