#include "host/src/net/admission_limits.h"

#include <algorithm>

namespace dorvik::host {
namespace {

constexpr std::size_t kKnownTotal = 4;
/// A node id costs nothing to make, so those who show no address get less room.
constexpr std::size_t kRelayedTotal = 4;
constexpr std::size_t kUnapprovedRelayed = 2;

constexpr std::size_t kRememberedAddresses = 32;

}  // namespace

void AdmissionLimits::set_approved_keys(std::set<transport::NodeId> keys) {
  const std::lock_guard lock(approved_mutex_);
  approved_ = std::move(keys);
}

bool AdmissionLimits::is_approved(const transport::NodeId& node) const {
  const std::lock_guard lock(approved_mutex_);
  return approved_.contains(node);
}

std::optional<ArrivalReservations> AdmissionLimits::reserve_for_remote(const Remote& remote) {
  const AdmissionPool pool = pool_of(remote);
  Remote key = remote;
  std::size_t total_cap = kKnownTotal;
  if (pool == AdmissionPool::Direct) {
    key = source_network(std::get<IpAddress>(remote));
    total_cap = caps_.unknown_total;
  } else if (pool == AdmissionPool::Relayed) {
    total_cap = std::min(caps_.unknown_total, kRelayedTotal);
  }

  auto handshake = reserve_within_limits({{{pool, Counted::Handshakes, key}, caps_.per_key}});
  auto total = reserve_within_limits({{{pool, Counted::Total, {}}, total_cap}});
  if (!handshake || !total) return std::nullopt;
  return ArrivalReservations{std::move(*handshake), std::move(*total)};
}

std::optional<Reservation> AdmissionLimits::reserve_for_unapproved(const Remote& remote,
                                                                   const transport::NodeId& node) {
  const Claim direct{{AdmissionPool::Direct, Counted::Unapproved, {}}, caps_.unapproved_direct};
  const Claim relayed{{AdmissionPool::Relayed, Counted::Unapproved, {}},
                      std::min(caps_.unapproved_direct, kUnapprovedRelayed)};
  // Counted in one pool whichever way it came, or a node would have a place in each.
  const Claim own{{AdmissionPool::Direct, Counted::Node, node}, caps_.per_node};
  return reserve_within_limits({std::holds_alternative<IpAddress>(remote) ? direct : relayed, own});
}

void AdmissionLimits::remember_paired_address(const IpAddress& address,
                                              const transport::NodeId& node) {
  const std::pair entry(address, node);
  std::erase(recent_paired_addresses_, entry);
  recent_paired_addresses_.push_back(entry);
  if (recent_paired_addresses_.size() > kRememberedAddresses) recent_paired_addresses_.pop_front();
}

AdmissionLimits::AdmissionPool AdmissionLimits::pool_of(const Remote& remote) const {
  if (const auto* claimed = std::get_if<transport::NodeId>(&remote)) {
    return is_approved(*claimed) ? AdmissionPool::Known : AdmissionPool::Relayed;
  }
  for (const auto& [address, node] : recent_paired_addresses_) {
    if (address == std::get<IpAddress>(remote) && is_approved(node)) return AdmissionPool::Known;
  }
  return AdmissionPool::Direct;
}

std::optional<Reservation> AdmissionLimits::reserve_within_limits(std::vector<Claim> claims) {
  for (const auto& [key, cap] : claims) {
    const auto count = counts_.find(key);
    if ((count == counts_.end() ? 0 : count->second) >= cap) return std::nullopt;
  }
  for (const Claim& claim : claims) ++counts_[claim.key];

  return Reservation([limits = shared_from_this(), claims = std::move(claims)] {
    for (const Claim& claim : claims) {
      if (--limits->counts_.at(claim.key) == 0) limits->counts_.erase(claim.key);
    }
  });
}

}  // namespace dorvik::host
