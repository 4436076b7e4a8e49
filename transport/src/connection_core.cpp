#include "transport/src/connection_core.h"

#include <bit>

#include "base/src/log.h"
#include "base/src/overloaded.h"

namespace dorvik::transport {
namespace {

const Logger kLog("dorvik_transport");

/// How long a close waits for the peer to acknowledge what was written.
constexpr Duration kLongestFlush = 1s;
/// RFC 9000 asks for three probe time-outs; a program that is quitting cannot wait much longer.
constexpr Duration kLongestClosing = 300ms;
/// How long the routes left to a dial have to answer once it has ruled one out: the direct
/// addresses' head start, the relays' turn, and a first packet lost on the way.
constexpr Duration kAnswerWindow = 750ms;

Result<ProbeCipher> probe_cipher(const QuicSession& session) {
  ProbeCipher::Key diallers;
  ProbeCipher::Key acceptors;
  auto made = session.tls().export_secret("EXPORTER-dorvik-probe-client", diallers);
  if (made) made = session.tls().export_secret("EXPORTER-dorvik-probe-server", acceptors);
  if (!made) return fail(made);
  return session.side() == Side::Dialler ? ProbeCipher(diallers, acceptors)
                                         : ProbeCipher(acceptors, diallers);
}

}  // namespace

ConnectionCore::ConnectionCore(const Executor& executor, std::unique_ptr<QuicSession> session,
                               Router router, std::optional<Dial> dial,
                               std::function<void()> on_gone)
    : session_(std::move(session)),
      router_(std::move(router)),
      dial_(std::move(dial)),
      on_gone_(std::move(on_gone)),
      alarm_(executor, [this] { on_alarm(); }) {
  send_soon();
}

void ConnectionCore::on_packet(const Route& from, ByteView packet) {
  if (auto* closing = std::get_if<Closing>(&stage_)) {
    if (std::has_single_bit(++closing->packets_heard)) router_.send(closing->packet);
  }
  if (!speaks_quic() || !router_.admits(from)) return;

  const Instant now = Clock::now();
  auto read = read_over(from, packet, now);
  if (session_->confirmed() && !peer_ && !payload().ended()) {
    // What else the other node's session read is of no concern to the new one.
    if (pass_over_another_node(now)) return send_soon();
    establish(now);
  }
  if (!read) fail_over(from, std::move(read.error()), now);
  send_soon();
}

Result<bool, Breakdown> ConnectionCore::read_over(const Route& from, ByteView packet, Instant now) {
  // A dialler's session takes up the id that the peer's first true answer names.
  const bool awaits_answer = router_.awaits_answer();
  const Bytes dialled_id = awaits_answer ? to_bytes(session_->destination_id()) : Bytes{};
  auto read = session_->read(packet, now);
  if (awaits_answer && !std::ranges::equal(session_->destination_id(), dialled_id)) {
    router_.answered_over(from, now);
  }
  // A forged, damaged or repeated packet reads without error, but tells nothing of the peer.
  if (read && *read) {
    on_heard(now);
    router_.heard_over(from, now);
  }
  return read;
}

void ConnectionCore::on_probe(const Route& from, const SealedProbe& probe) {
  if (!speaks_quic()) return;
  const Instant now = Clock::now();
  const Router::ProbeNews news = router_.on_probe(from, probe, session_->destination_id(), now);
  if (news.fresh && silence_.on_peer_probe(session_->probe_timeout(), now)) tell_of_losses();
  on_route_news(news.change, now);
  send_soon();
}

void ConnectionCore::on_candidates_changed() {
  router_.on_candidates_changed(Clock::now());
  send_soon();
}

std::optional<SelectedPath> ConnectionCore::selected_path() const {
  if (!peer_ || !std::holds_alternative<Running>(stage_)) return std::nullopt;
  SelectedPath path{.rtt = session_->round_trip_time()};
  match(
      *router_.route(), [&](const DirectRoute& direct) { path.remote = direct.remote; },
      [&](const RelayRoute& relayed) { path.remote = relayed.relay; });
  return path;
}

void ConnectionCore::close(std::uint64_t code, std::string_view reason) {
  if (!std::holds_alternative<Running>(stage_)) return;
  payload().end({"closed locally"});
  payload().discard_received();
  stage_ = Flushing{code, std::string(reason), Clock::now() + kLongestFlush};
  send_soon();
}

void ConnectionCore::abort() {
  close(0, "");
  if (auto* flushing = std::get_if<Flushing>(&stage_)) {
    flushing->deadline = Clock::now();
    transmit(flushing->deadline);
  }
}

std::optional<Silence> ConnectionCore::last_ended_silence() const { return silence_.last_ended(); }

std::optional<Silence> ConnectionCore::take_longest_silence() {
  return silence_.take_longest(Clock::now());
}

void ConnectionCore::watch_silence(Instant now) {
  const Duration probe_timeout = session_->probe_timeout();
  if (silence_.take_silence(probe_timeout, now)) router_.on_silence(now);
  if (silence_.take_quiet(probe_timeout, now)) router_.check_selected(now);
}

/// ngtcp2 has taken in a packet of the peer's: a silence, if there was one, is over.
void ConnectionCore::on_heard(Instant now) {
  const bool awaiting = session_->awaits_acknowledgement();
  const auto ended = silence_.last_ended();
  if (silence_.on_heard(awaiting, session_->probe_timeout(), now)) router_.on_silence_over();
  if (silence_.last_ended() != ended) tell_of_losses();
  resume_when_safe(now);
}

/// Whatever left in a silence that has just ended was lost with it, which those who send may act
/// on before the acknowledgements tell.
void ConnectionCore::tell_of_losses() { payload().loss_watchers().notify(); }

void ConnectionCore::resume_when_safe(Instant now) {
  if (silence_.resume_pending() && session_->resume(now)) silence_.resumed();
}

/// What probing has shown of the selected route.
void ConnectionCore::on_route_news(PathSelector::Change change, Instant now) {
  if (change == PathSelector::Change::None) return;
  if (change == PathSelector::Change::Moved) {
    kLog.info("path changed", field("peer", *peer_), field("path", *router_.route()));
    session_->change_route();
    payload().watchers().notify();
  }
  silence_.on_route_answered(session_->probe_timeout(), now);
  resume_when_safe(now);
}

bool ConnectionCore::speaks_quic() const {
  return std::holds_alternative<Running>(stage_) || std::holds_alternative<Flushing>(stage_);
}

void ConnectionCore::on_alarm() {
  const Instant now = Clock::now();
  if (router_.take_handshake_silence(now)) widen(now);
  end_unanswered_dial(now);
  if (speaks_quic()) resume_when_safe(now);
  if (speaks_quic()) transmit(now);
  if (speaks_quic()) watch_silence(now);
  if (speaks_quic()) on_route_news(router_.send_due(session_->destination_id(), now), now);
  if (const auto* closing = std::get_if<Closing>(&stage_); closing && now >= closing->deadline) {
    stage_ = Gone{};
  }
  if (!std::holds_alternative<Gone>(stage_)) return alarm_.ring_by(next_due());
  if (const auto on_gone = std::exchange(on_gone_, nullptr)) on_gone();
}

void ConnectionCore::transmit(Instant now) {
  PacketBatch batch;
  auto packets = session_->write(batch, now);
  if (!packets) return break_down(std::move(packets.error()), now);
  silence_.on_sent(session_->awaits_acknowledgement(), now);
  router_.send(*packets);

  const auto* flushing = std::get_if<Flushing>(&stage_);
  if (flushing && (payload().delivered() || now >= flushing->deadline)) {
    say_farewell(session_->close(flushing->code, flushing->reason, now), now);
  }
}

bool ConnectionCore::pass_over_another_node(Instant now) {
  if (!dial_ || session_->tls().peer() == dial_->expected) return false;
  met_another_node_ = true;
  const Route route = *router_.route();
  kLog.debug("another node answered", field("path", route));
  // Whoever sits at one address cannot keep us from the dialled node at another.
  const Error why{"another node answered", kWrongPeer};
  auto fresh = blames_route_alone(route) ? fresh_session(now) : nullptr;
  if (!fresh) {
    payload().end(ruled_out_.value_or(why));
    close(0, "");
    return true;
  }
  rule_out(route, why, std::move(fresh), session_->close(0, "", now), now);
  return true;
}

void ConnectionCore::fail_over(const Route& route, Breakdown breakdown, Instant now) {
  auto fresh = blames_route_alone(route) ? fresh_session(now) : nullptr;
  if (!fresh) return break_down(std::move(breakdown), now);
  rule_out(route, breakdown.reason, std::move(fresh), breakdown.farewell, now);
}

bool ConnectionCore::blames_route_alone(const Route& route) const {
  // Anybody can send a refusal, and a certificate proves nothing before the signature and the
  // handshake's end have been checked.
  const auto proved = [this] {
    return session_->handshake_completed() && session_->tls().peer() == dial_->expected;
  };
  return dial_ && !peer_ && !proved() && std::holds_alternative<Running>(stage_) &&
         router_.has_routes_besides(route);
}

std::unique_ptr<QuicSession> ConnectionCore::fresh_session(Instant now) {
  auto fresh = dial_->fresh_session(now);
  return fresh ? std::move(*fresh) : nullptr;
}

void ConnectionCore::rule_out(const Route& route, const Error& why,
                              std::unique_ptr<QuicSession> fresh, ByteView farewell, Instant now) {
  kLog.debug("dialling on past {}", why, field("path", route));
  // Another node is known not to be the dialled one; anything else may be the dialled node's word.
  if (!ruled_out_ || ruled_out_->kind == kWrongPeer) ruled_out_ = why;
  router_.pass_over(route, farewell, now);
  start_afresh(std::move(fresh), now);
}

void ConnectionCore::widen(Instant now) {
  const Route silent = *router_.route();
  auto fresh = blames_route_alone(silent) ? fresh_session(now) : nullptr;
  if (!fresh) return;
  kLog.debug("dialling afresh after a silence", field("path", silent));
  router_.widen(session_->close(0, "", now), now);
  start_afresh(std::move(fresh), now);
}

void ConnectionCore::start_afresh(std::unique_ptr<QuicSession> fresh, Instant now) {
  fresh->payload().watchers() = std::move(payload().watchers());
  session_ = std::move(fresh);
  if (ruled_out_) answer_due_ = now + kAnswerWindow;
}

void ConnectionCore::end_unanswered_dial(Instant now) {
  if (!router_.awaits_answer() || now < answer_due_) return;
  answer_due_ = kNever;
  if (!std::holds_alternative<Running>(stage_)) return;
  kLog.debug("no other path answered");
  payload().end(ruled_out_.value());
  close(0, "");
}

void ConnectionCore::establish(Instant now) {
  const NodeId& peer = session_->tls().peer().value();
  auto cipher = probe_cipher(*session_);
  if (!cipher) {
    payload().end(cipher.error());
    return close(0, "");
  }
  kLog.debug("connected", field("peer", peer), field("path", *router_.route()));
  peer_ = peer;
  router_.start_probing(std::move(*cipher), now);
  payload().watchers().notify();
}

void ConnectionCore::break_down(Breakdown breakdown, Instant now) {
  kLog.debug("connection ended: {}", breakdown.reason);
  if (!payload().ended()) peer_close_code_ = breakdown.peer_code;
  payload().end(std::move(breakdown.reason));
  say_farewell(std::move(breakdown.farewell), now);
}

void ConnectionCore::say_farewell(Bytes packet, Instant now) {
  if (!packet.empty()) router_.send(packet);
  if (packet.empty() || router_.awaits_answer()) {
    stage_ = Gone{};
  } else {
    const Duration linger = std::min(3 * session_->probe_timeout(), kLongestClosing);
    stage_ = Closing{std::move(packet), now + linger};
  }
}

Instant ConnectionCore::next_due() const {
  if (const auto* closing = std::get_if<Closing>(&stage_)) return closing->deadline;
  const auto* flushing = std::get_if<Flushing>(&stage_);
  const Instant silence = speaks_quic() ? silence_.next_due(session_->probe_timeout()) : kNever;
  const Instant answer = router_.awaits_answer() ? answer_due_ : kNever;
  const bool resume_due = silence_.resume_pending() && speaks_quic();
  const Instant resume = resume_due ? session_->resume_due() : kNever;
  return std::min({session_->expiry(), router_.next_due(), silence, answer, resume,
                   flushing ? flushing->deadline : kNever});
}

}  // namespace dorvik::transport
