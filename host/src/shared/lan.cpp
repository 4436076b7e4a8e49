#include "host/src/shared/lan.h"

#include <algorithm>

#include <net/if.h>

#include "base/src/bytes.h"
#include "base/src/text.h"

namespace dorvik::shared {
namespace {

constexpr std::uint8_t kIpv6SubnetBits = 64;

constexpr std::string_view kVpnNameParts[] = {"tailscale", "wireguard", "wintun",
                                              "openvpn",   "zerotier",  "tap-"};
constexpr std::string_view kVpnNamePrefixes[] = {"utun", "tun", "tap", "wg", "zt"};

bool same_prefix(ByteView a, ByteView b, std::size_t bits) {
  if (bits == 0 || bits > 8 * a.size()) return false;
  for (std::size_t bit = 0; bit < bits; ++bit) {
    if ((a[bit / 8] ^ b[bit / 8]) & (0x80 >> (bit % 8))) return false;
  }
  return true;
}

bool contains(const LanNetwork& network, const IpAddress& address) {
  if (network.ip.is_v4() != address.is_v4()) return false;
  if (address.is_v4()) {
    return same_prefix(network.ip.to_v4().to_bytes(), address.to_v4().to_bytes(),
                       network.prefix_length);
  }
  return same_prefix(network.ip.to_v6().to_bytes(), address.to_v6().to_bytes(), kIpv6SubnetBits);
}

/// 100.64.0.0/10 and fd7a:115c:a1e0::/48, where overlay networks put peers from anywhere.
bool is_overlay(const IpAddress& address) {
  if (address.is_v4()) return same_prefix(address.to_v4().to_bytes(), ByteArray<4>{100, 64}, 10);
  return same_prefix(address.to_v6().to_bytes(), ByteArray<16>{0xfd, 0x7a, 0x11, 0x5c, 0xa1, 0xe0},
                     48);
}

bool is_link_local(const IpAddress& address) {
  if (address.is_v6()) return address.to_v6().is_link_local();
  return same_prefix(address.to_v4().to_bytes(), ByteArray<4>{169, 254}, 16);
}

bool is_vpn_name(std::string_view interface_name) {
  const std::string name = to_ascii_lower(interface_name);
  return std::ranges::any_of(kVpnNameParts, [&](auto part) { return name.contains(part); }) ||
         std::ranges::any_of(kVpnNamePrefixes, [&](auto start) { return name.starts_with(start); });
}

}  // namespace

bool is_lan_interface(const InterfaceAddress& interface) {
  return !(interface.flags & IFF_POINTOPOINT) && !is_vpn_name(interface.name) &&
         !interface.ip.is_loopback() && !interface.ip.is_unspecified();
}

std::vector<LanNetwork> lan_addresses() {
  std::vector<LanNetwork> networks;
  for (const InterfaceAddress& interface : interface_addresses()) {
    if (!is_lan_interface(interface)) continue;
    networks.push_back(
        {interface.ip, interface.ip.is_v6() ? kIpv6SubnetBits : interface.prefix_length});
  }
  return networks;
}

bool address_on_local_subnet(const IpAddress& address, std::span<const LanNetwork> networks) {
  const IpAddress ip = unmapped(address);
  if (is_overlay(ip)) return false;
  if (ip.is_loopback() || is_link_local(ip)) return true;
  return std::ranges::any_of(networks, [&](const auto& network) { return contains(network, ip); });
}

Locality is_remote_address(const std::optional<IpAddress>& address) {
  if (!address) return Locality::Remote;
  const std::vector<LanNetwork> networks = lan_addresses();
  if (address_on_local_subnet(*address, networks)) return Locality::Local;
  return networks.empty() ? Locality::Unknown : Locality::Remote;
}

}  // namespace dorvik::shared
