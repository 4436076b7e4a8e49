// What both programs mean by the local network: the rule that says whether a peer is on it, and
// the names under which a host shows itself there. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/src/address.h"

namespace dorvik::shared {

inline constexpr std::string_view kLanServiceType = "_dorvik._udp.local.";
/// The TXT properties of that service: the node id, the device id, and "1" when the host takes
/// requests to pair by code.
inline constexpr std::string_view kLanNodeProperty = "node";
inline constexpr std::string_view kLanDeviceProperty = "id";
inline constexpr std::string_view kLanPairProperty = "pair";

enum class Locality : std::uint8_t {
  Local,
  Remote,
  /// This computer is on no network that the peer could be compared with.
  Unknown,
};

/// A network that this computer is on.
struct LanNetwork {
  IpAddress ip;
  std::uint8_t prefix_length = 0;

  bool operator==(const LanNetwork&) const = default;
};

/// False for loopback, and for tunnels and VPNs, whose peers may be anywhere.
bool is_lan_interface(const InterfaceAddress& interface);

/// This computer's networks as they are now. An IPv6 network is always a /64.
std::vector<LanNetwork> lan_addresses();

/// Loopback and link-local addresses are always local, the ranges of overlay networks never.
bool address_on_local_subnet(const IpAddress& address, std::span<const LanNetwork> networks);

/// `address` is that of a connection's direct path; a relayed peer has none and is Remote.
Locality is_remote_address(const std::optional<IpAddress>& address);

}  // namespace dorvik::shared
