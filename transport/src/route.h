// The ways that a packet can take between two nodes.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <variant>

#include "base/src/address.h"
#include "base/src/bytes.h"
#include "base/src/url.h"
#include "transport/src/identity.h"

namespace dorvik::transport {

/// The size of the QUIC packets we send. Every path must carry it, so none has to be measured.
inline constexpr std::size_t kPacketSize = 1200;
/// The largest packet we take: what Ethernet carries over IPv4.
inline constexpr std::size_t kLargestPacket = 1472;

using Packets = std::span<const ByteView>;

struct DirectRoute {
  SocketAddress remote;
  /// Our own address on this route. While it is unspecified the system chooses.
  IpAddress local;

  bool operator==(const DirectRoute&) const = default;
};

struct RelayRoute {
  Url relay;
  NodeId peer;

  bool operator==(const RelayRoute&) const = default;
};

using Route = std::variant<DirectRoute, RelayRoute>;
using OnPacket = std::function<void(const Route& from, ByteView packet)>;

inline bool is_direct(const Route& route) { return std::holds_alternative<DirectRoute>(route); }

/// Whether both lead to the same place, whichever of our own addresses they start from.
inline bool same_destination(const Route& a, const Route& b) {
  if (!is_direct(a) || !is_direct(b)) return a == b;
  return std::get<DirectRoute>(a).remote == std::get<DirectRoute>(b).remote;
}

inline std::string to_text(const Route& route) {
  return is_direct(route) ? to_text(std::get<DirectRoute>(route).remote)
                          : to_text(std::get<RelayRoute>(route).relay);
}

}  // namespace dorvik::transport
