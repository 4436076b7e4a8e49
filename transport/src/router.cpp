#include "transport/src/router.h"

#include <algorithm>

namespace dorvik::transport {
namespace {

/// Time for a direct address to answer before the relays are tried too.
constexpr Duration kDirectHeadStart = 250ms;
/// Both ends of a handshake send again within a probe time-out when a packet is lost, 300 ms before
/// a round trip is known. An answered dial that hears nothing for two of them has lost packets in a
/// row, or was answered by somebody who does not go on.
constexpr Duration kFirstHandshakePatience = 600ms;

auto leading_to(const Route& given) {
  return [&given](const Route& route) { return same_destination(route, given); };
}

}  // namespace

Router::Router(Network& network, std::vector<Route> routes, Instant now)
    : network_(network),
      dial_routes_(std::move(routes)),
      handshake_patience_(kFirstHandshakePatience) {
  if (std::ranges::any_of(dial_routes_, is_direct)) relays_due_ = now + kDirectHeadStart;
}

Router::Router(Network& network, const Route& route)
    : network_(network), answered_(route), handshake_patience_(kFirstHandshakePatience) {}

const Route* Router::route() const {
  if (probing_) return &probing_->selector.selected();
  return answered_ ? &*answered_ : nullptr;
}

bool Router::admits(const Route& from) const {
  // Once there are keys, where a packet comes from neither matters nor changes anything.
  if (probing_) return true;
  return answered_ ? same_destination(*answered_, from)
                   : std::ranges::any_of(dial_routes_, leading_to(from));
}

void Router::answered_over(const Route& from, Instant now) {
  // The dialled form leaves our own address to the system, which follows a change of network.
  for (const Route& route : dial_routes_) {
    if (same_destination(route, from)) answered_ = route;
  }
  // A Retry is no packet that the session takes in, yet it is the answer.
  last_heard_ = now;
  relays_due_ = kNever;
  held_for_relays_.clear();
}

void Router::heard_over(const Route& from, Instant now) {
  if (answered_ && same_destination(*answered_, from)) last_heard_ = now;
}

void Router::start_probing(ProbeCipher cipher, Instant now) {
  probing_.emplace(PathSelector(answered_.value(), dial_routes_, now), std::move(cipher));
}

bool Router::has_routes_besides(const Route& given) const {
  return !std::ranges::all_of(dial_routes_, leading_to(given));
}

bool Router::take_handshake_silence(Instant now) {
  if (now < handshake_silence_due()) return false;
  last_heard_.reset();
  return true;
}

void Router::widen(ByteView farewell, Instant now) {
  const Route silent = answered_.value();
  if (!farewell.empty()) network_.send(silent, farewell);
  // Whoever answers each new handshake and then says nothing would otherwise hold the dial forever.
  if (std::ranges::any_of(fell_silent_, leading_to(silent))) {
    std::erase_if(dial_routes_, leading_to(silent));
  } else {
    fell_silent_.push_back(silent);
  }
  handshake_patience_ *= 2;
  start_afresh(now);
}

void Router::pass_over(const Route& given, ByteView farewell, Instant now) {
  const auto gone = std::ranges::find_if(dial_routes_, leading_to(given));
  if (gone != dial_routes_.end() && !farewell.empty()) network_.send(*gone, farewell);
  std::erase_if(dial_routes_, leading_to(given));
  start_afresh(now);
}

void Router::start_afresh(Instant now) {
  answered_.reset();
  last_heard_.reset();
  held_for_relays_.clear();
  relays_due_ = std::ranges::any_of(dial_routes_, is_direct) ? now + kDirectHeadStart : kNever;
}

void Router::send(Packets packets) {
  if (packets.empty()) return;
  if (const Route* only = route()) return network_.send(*only, packets);
  const bool relays_wait = relays_due_ != kNever;
  for (const Route& route : dial_routes_) {
    if (is_direct(route) || !relays_wait) network_.send(route, packets);
  }
  if (relays_wait) std::ranges::transform(packets, std::back_inserter(held_for_relays_), to_bytes);
}

Router::ProbeNews Router::on_probe(const Route& from, const SealedProbe& sealed, ByteView peer_id,
                                   Instant now) {
  const auto opened = probing_ ? probing_->cipher.open(sealed) : std::nullopt;
  if (!opened) return {};
  // A repeat names no new route, but it is answered and counts as an answer: it may be the true
  // one, overtaken by the copy of somebody who wants the route to seem lost.
  const auto& [probe, repeated] = *opened;
  PathSelector& selector = probing_->selector;
  if (!repeated) selector.on_addresses(probe.addresses, now);
  if (probe.kind == Probe::Kind::Pong) {
    return {.fresh = !repeated, .change = selector.on_pong(from, probe.nonce, now)};
  }

  send_probe(from, {Probe::Kind::Pong, probe.nonce}, peer_id);
  if (repeated) return {};
  if (const auto ping = selector.on_ping(from, now)) {
    send_probe(ping->route, {Probe::Kind::Ping, ping->nonce}, peer_id);
  }
  return {.fresh = true};
}

PathSelector::Change Router::send_due(ByteView peer_id, Instant now) {
  if (now >= relays_due_) {
    relays_due_ = kNever;
    for (const Bytes& packet : std::exchange(held_for_relays_, {})) {
      for (const Route& route : dial_routes_) {
        if (!is_direct(route)) network_.send(route, packet);
      }
    }
  }
  if (!probing_) return PathSelector::Change::None;
  const PathSelector::Change change = probing_->selector.take_over_due(now);
  for (const auto& [route, nonce] : probing_->selector.take_due(now)) {
    send_probe(route, {Probe::Kind::Ping, nonce}, peer_id);
  }
  return change;
}

Instant Router::next_due() const {
  return probing_ ? probing_->selector.next_due() : std::min(relays_due_, handshake_silence_due());
}

void Router::on_candidates_changed(Instant now) {
  if (probing_ && !is_direct(*route())) probing_->selector.check_now(now);
}

Instant Router::handshake_silence_due() const {
  const bool may_widen = !probing_ && answered_ && last_heard_ && has_routes_besides(*answered_);
  return may_widen ? *last_heard_ + handshake_patience_ : kNever;
}

void Router::send_probe(const Route& route, Probe probe, ByteView peer_id) {
  if (!is_direct(route)) probe.addresses = network_.candidates();
  network_.send(route, probing_->cipher.seal(peer_id, probe));
}

}  // namespace dorvik::transport
