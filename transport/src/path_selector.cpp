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

PathSelector::Ping PathSelector::Candidate::ping() {
  if (!nonce) nonce = unpredictable<sizeof(ProbeNonce)>();
  return {route, *nonce};
}

bool PathSelector::Candidate::answered_by(const Route& from, const ProbeNonce& echoed) const {
  return nonce == echoed && same_destination(route, from);
}

PathSelector::PathSelector(const Route& first, std::span<const Route> others, Instant now)
    : selected_{first}, next_check_(now) {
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
    pings.push_back(selected_.ping());
    next_check_ = now + (silent_ ? kSilentRecheckInterval : kRecheckInterval);
  }
  if (searching() && now >= next_round_) {
    for (Candidate& other : others_) {
      if (is_better(other.route)) pings.push_back(other.ping());
    }
    last_round_ = now;
    next_round_ = now + round_gap_;
    round_gap_ = std::min(2 * round_gap_, lost_ ? kLongestRoundGapWhenLost : kLongestRoundGap);
  }
  return pings;
}

Instant PathSelector::next_due() const {
  if (given_up()) return kNever;
  return searching() ? std::min(next_check_, next_round_) : next_check_;
}

void PathSelector::on_silence(Instant now) {
  if (silent_ || !peer_probes_ || given_up()) return;
  silent_ = true;
  check_now(now);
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
  if (other == others_.end() || !is_better(route)) return std::nullopt;
  return other->ping();
}

PathSelector::Change PathSelector::on_pong(const Route& route, const ProbeNonce& nonce,
                                           Instant now) {
  peer_probes_ = true;
  if (selected_.answered_by(route, nonce)) {
    const bool was_interrupted = unanswered_ > 1;
    mark_alive(now);
    return was_interrupted ? Change::Recovered : Change::None;
  }
  const auto other = std::ranges::find_if(
      others_, [&](const Candidate& candidate) { return candidate.answered_by(route, nonce); });
  if (other == others_.end()) return Change::None;
  other->nonce.reset();
  if (!is_better(route)) return Change::None;
  std::swap(selected_, *other);
  mark_alive(now);
  restart_search(now);
  return Change::Moved;
}

bool PathSelector::is_better(const Route& route) const {
  return lost_ || (is_direct(route) && !is_direct(selected()));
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
  unanswered_ = 0;
  silent_ = false;
  lost_ = false;
  next_check_ = now + kCheckInterval;
}

}  // namespace dorvik::transport
