#include "transport/src/path_selector.h"

#include <algorithm>

#include "transport/src/random.h"

namespace dorvik::transport {
namespace {

constexpr Duration kCheckInterval = 1s;
constexpr Duration kRecheckInterval = 250ms;
/// A link that drops out, as Wi-Fi does, is seen to carry again within this and a round trip.
/// Each ping is about a hundred bytes.
constexpr Duration kSilentRecheckInterval = 25ms;
/// More than a queue delays, and less than a user will wait.
constexpr Duration kUnansweredWhenLost = 1s;
/// Until a pong has said better.
constexpr Duration kAssumedRoundTrip = 100ms;
/// What a pong may take beyond twice the round trip before the route is in doubt.
constexpr Duration kPongLeeway = 25ms;
/// A peer that has let this many pass, and has never sent a probe, speaks plain QUIC only.
constexpr int kUnansweredWhenGivenUp = 40;

/// The gap between two rounds of a search doubles. The longest keeps NAT mappings open.
constexpr Duration kFirstRoundGap = 100ms;
constexpr Duration kLongestRoundGap = 5s;
constexpr Duration kLongestRoundGapWhenLost = 1s;

/// Bounds what a peer can make us send, and to how many places.
constexpr std::size_t kMostRoutes = 24;

bool can_be_a_peer(const SocketAddress& address) {
  return address.port != 0 && !address.ip.is_unspecified() && !address.ip.is_multicast();
}

}  // namespace

PathSelector::Ping PathSelector::Candidate::ping(Instant now) {
  if (!nonce) {
    nonce = unpredictable<sizeof(ProbeNonce)>();
    pinged_at = now;
  }
  return {route, *nonce};
}

bool PathSelector::Candidate::answered_by(const Route& from, const ProbeNonce& echoed) const {
  return nonce == echoed && same_destination(route, from);
}

PathSelector::PathSelector(const Route& first, std::span<const Route> others, Instant now)
    : selected_{first}, next_check_(now), round_trip_(kAssumedRoundTrip) {
  for (const Route& route : others) add(route);
  restart_search(now);
}

std::vector<PathSelector::Ping> PathSelector::take_due(Instant now) {
  std::vector<Ping> pings;
  if (given_up()) return pings;
  if (now >= next_check_) {
    if (unanswered_++ == 0) unanswered_since_ = now;
    if (!lost_ && now - unanswered_since_ >= kUnansweredWhenLost) {
      lost_ = true;
      restart_search(now);
    }
    pings.push_back(selected_.ping(now));
    next_check_ = now + (silent_ || taker_ ? kSilentRecheckInterval : kRecheckInterval);
  }
  if (!doubted_ && now >= overdue_at()) {
    doubted_ = true;
    restart_search(now);
  }
  if (searching() && now >= next_round_) {
    for (Candidate& other : others_) {
      if (asks_everywhere() || is_better(other.route)) pings.push_back(other.ping(now));
    }
    last_round_ = now;
    next_round_ = now + round_gap_;
    round_gap_ = std::min(2 * round_gap_, lost_ ? kLongestRoundGapWhenLost : kLongestRoundGap);
  }
  return pings;
}

PathSelector::Change PathSelector::take_over_due(Instant now) {
  if (!taker_ || now < taker_->due) return Change::None;
  const Taker taker = *std::exchange(taker_, std::nullopt);
  const auto other = std::ranges::find(others_, taker.route, &Candidate::route);
  return other == others_.end() ? Change::None : select(other, taker.round_trip, now);
}

Instant PathSelector::next_due() const {
  if (given_up()) return kNever;
  const Instant check = searching() ? std::min(next_check_, next_round_) : next_check_;
  return std::min({check, doubted_ ? kNever : overdue_at(), taker_ ? taker_->due : kNever});
}

void PathSelector::on_silence(Instant now) {
  if (silent_ || !peer_probes_ || given_up()) return;
  silent_ = true;
  check_now(now);
  restart_search(now);
}

void PathSelector::on_addresses(std::span<const SocketAddress> addresses, Instant now) {
  for (const SocketAddress& address : addresses) {
    if (can_be_a_peer(address) && add(DirectRoute{address})) restart_search(now);
  }
}

std::optional<PathSelector::Ping> PathSelector::on_ping(const Route& route, Instant now) {
  peer_probes_ = true;
  if (add(route)) restart_search(now);
  const auto other = std::ranges::find(others_, route, &Candidate::route);
  if (other == others_.end()) return std::nullopt;
  if (is_better(route) || in_doubt()) return other->ping(now);
  // The peer may have turned to it because the selected route no longer carries.
  check_now(now);
  return std::nullopt;
}

PathSelector::Change PathSelector::on_pong(const Route& route, const ProbeNonce& nonce,
                                           Instant now) {
  peer_probes_ = true;
  if (selected_.answered_by(route, nonce)) {
    if (unanswered_ == 1) round_trip_ = now - selected_.pinged_at;
    mark_alive(now);
    return Change::Answered;
  }
  const auto other = std::ranges::find_if(
      others_, [&](const Candidate& candidate) { return candidate.answered_by(route, nonce); });
  if (other == others_.end()) return Change::None;
  other->nonce.reset();
  // Its first ping may have been lost, and then this is too long.
  const Duration round_trip = std::min(now - other->pinged_at, kAssumedRoundTrip);
  if (is_better(route)) return select(other, round_trip, now);
  if (in_doubt() && !taker_ && !is_worse(route)) offer_to_take_over(route, round_trip, now);
  return Change::None;
}

void PathSelector::offer_to_take_over(const Route& route, Duration round_trip, Instant now) {
  // After a dropout every route answers as soon as it carries again, the selected one too: it is
  // asked at once and then often, so that it has a round trip, and one loss, to keep its place.
  taker_ = Taker{route, now + 2 * kSilentRecheckInterval + 2 * round_trip_, round_trip};
  check_now(now);
}

PathSelector::Change PathSelector::select(std::vector<Candidate>::iterator other,
                                          Duration round_trip, Instant now) {
  round_trip_ = round_trip;
  std::swap(selected_, *other);
  mark_alive(now);
  restart_search(now);
  return Change::Moved;
}

bool PathSelector::is_better(const Route& route) const {
  return is_direct(route) && !is_direct(selected());
}

bool PathSelector::is_worse(const Route& route) const {
  // A queue can hold a direct route's pong back for long, and then traffic would swing between
  // it and the relay: so a relay takes over only once the direct route is lost.
  return !lost_ && !is_direct(route) && is_direct(selected());
}

Instant PathSelector::overdue_at() const {
  return unanswered_ > 0 ? unanswered_since_ + 2 * round_trip_ + kPongLeeway : kNever;
}

bool PathSelector::given_up() const {
  return !peer_probes_ && unanswered_ >= kUnansweredWhenGivenUp;
}

bool PathSelector::add(const Route& route) {
  if (route == selected() || std::ranges::count(others_, route, &Candidate::route)) return false;
  if (others_.size() == kMostRoutes) {
    // The relays are the way back, so they stay.
    const auto oldest = std::ranges::find_if(others_, is_direct, &Candidate::route);
    if (oldest == others_.end()) return false;
    others_.erase(oldest);
  }
  others_.push_back({route});
  return true;
}

void PathSelector::restart_search(Instant now) {
  next_round_ = std::max(now, last_round_ + kFirstRoundGap);
  round_gap_ = kFirstRoundGap;
}

void PathSelector::mark_alive(Instant now) {
  selected_.nonce.reset();
  taker_.reset();
  unanswered_ = 0;
  doubted_ = false;
  silent_ = false;
  lost_ = false;
  next_check_ = now + kCheckInterval;
}

}  // namespace dorvik::transport
