// Bounds the handshakes and unadmitted connections that strangers can hold, and keeps places for
// approved devices that a crowd of strangers cannot take. Only `set_approved_keys` may be called
// from outside the network thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/address.h"
#include "base/src/clock.h"
#include "base/src/scope_exit.h"
#include "transport/src/identity.h"

namespace dorvik::host {

struct AdmissionCaps {
  /// From a connection attempt's arrival until it must have been admitted.
  Duration handshake_time = 10s;
  /// Handshakes and unadmitted connections from addresses that are not known.
  std::size_t unknown_total = 16;
  /// Direct connections of unapproved nodes.
  std::size_t unapproved_direct = 4;
  /// Handshakes of one remote: one may come over each relay, and one directly.
  std::size_t per_key = 2;
  /// Connections of one unapproved node.
  std::size_t per_node = 1;
};

/// Whom an attempt comes from before its handshake: a proved address, or the node a relay names.
using Remote = std::variant<IpAddress, transport::NodeId>;

/// Places under the caps, which come free when it is dropped.
using Reservation = ScopeExit;

struct ArrivalReservations {
  /// Needed only until the handshake is over.
  Reservation handshake;
  Reservation total;
};

/// Owned through a `shared_ptr`, which its reservations share.
class AdmissionLimits : public std::enable_shared_from_this<AdmissionLimits> {
 public:
  explicit AdmissionLimits(AdmissionCaps caps) : caps_(caps) {}

  Duration handshake_time() const { return caps_.handshake_time; }

  void set_approved_keys(std::set<transport::NodeId> keys);
  bool is_approved(const transport::NodeId& node) const;

  /// Before the handshake. Nothing when a cap is reached.
  std::optional<ArrivalReservations> reserve_for_remote(const Remote& remote);

  /// After the handshake, for a node that is not approved. Nothing when a cap is reached.
  std::optional<Reservation> reserve_for_unapproved(const Remote& remote,
                                                    const transport::NodeId& node);

  /// Later attempts from this address are known, for as long as the node stays approved.
  void remember_paired_address(const IpAddress& address, const transport::NodeId& node);

 private:
  enum class AdmissionPool { Known, Direct, Relayed };
  enum class Counted { Total, Unapproved, Handshakes, Node };

  struct AdmissionKey {
    AdmissionPool pool;
    Counted counted;
    /// None for what is counted over the whole pool.
    std::optional<Remote> of;

    bool operator<(const AdmissionKey& other) const {
      return std::tie(pool, counted, of) < std::tie(other.pool, other.counted, other.of);
    }
  };

  struct Claim {
    AdmissionKey key;
    std::size_t cap;
  };

  AdmissionPool pool_of(const Remote& remote) const;
  /// All of the claims, or none.
  std::optional<Reservation> reserve_within_limits(std::vector<Claim> claims);

  const AdmissionCaps caps_;
  /// No count is zero.
  std::map<AdmissionKey, std::size_t> counts_;
  /// Newest at the back.
  std::deque<std::pair<IpAddress, transport::NodeId>> recent_paired_addresses_;

  mutable std::mutex approved_mutex_;
  std::set<transport::NodeId> approved_;
};

}  // namespace dorvik::host
