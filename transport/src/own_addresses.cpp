#include "transport/src/own_addresses.h"

#include <algorithm>

#include <net/if.h>

#include "transport/src/udp_socket.h"

namespace dorvik::transport {
namespace {

/// With these the pairing link fits a QR code whose modules get 2 or 3 of its 240 pixels.
constexpr std::size_t kMostIpv4 = 4;
constexpr std::size_t kMostIpv6 = 2;

/// Interfaces that lead only to this computer's own containers and virtual machines.
constexpr std::string_view kInwardPrefixes[] = {"br-",    "cni",  "docker", "lxc",   "lxd",
                                                "podman", "vbox", "veth",   "virbr", "vmnet"};

/// Addresses set aside for documentation, which only a default route leads to.
constexpr const char* kFarAway[] = {"198.51.100.1", "2001:db8:ffff::1"};

bool is_usable(const InterfaceAddress& entry) {
  // A link-local IPv6 address means nothing without a scope, which only its user can know.
  return (entry.flags & IFF_UP) && !(entry.ip.is_v6() && entry.ip.to_v6().is_link_local());
}

/// Lower is better.
auto rank(const InterfaceAddress& entry, std::span<const IpAddress> outward) {
  const bool inward = std::ranges::any_of(
      kInwardPrefixes, [&](std::string_view prefix) { return entry.name.starts_with(prefix); });
  return std::tuple(std::ranges::count(outward, entry.ip) == 0, !(entry.flags & IFF_RUNNING),
                    inward);
}

std::set<SocketAddress> choose(std::span<const SocketAddress> bound,
                               std::span<const InterfaceAddress> ranked, bool loopback) {
  std::set<SocketAddress> chosen;
  for (const SocketAddress& socket : bound) {
    if (!socket.ip.is_unspecified()) {
      chosen.insert(socket);
      continue;
    }
    std::size_t room = socket.ip.is_v4() ? kMostIpv4 : kMostIpv6;
    for (const InterfaceAddress& entry : ranked) {
      if (entry.ip.is_v4() != socket.ip.is_v4() || entry.ip.is_loopback() != loopback) continue;
      if (room > 0 && chosen.insert({entry.ip, socket.port}).second) --room;
    }
  }
  return chosen;
}

}  // namespace

std::set<SocketAddress> choose_own_addresses(std::span<const SocketAddress> bound,
                                             std::span<const InterfaceAddress> interfaces,
                                             std::span<const IpAddress> outward) {
  std::vector<InterfaceAddress> ranked;
  std::ranges::copy_if(interfaces, std::back_inserter(ranked), is_usable);
  std::ranges::stable_sort(ranked, {}, [&](const auto& entry) { return rank(entry, outward); });
  auto chosen = choose(bound, ranked, false);
  return chosen.empty() ? choose(bound, ranked, true) : chosen;
}

std::set<SocketAddress> own_addresses(std::span<const SocketAddress> bound) {
  std::vector<IpAddress> outward;
  for (const char* far_away : kFarAway) {
    const auto source = source_address_for(asio::ip::make_address(far_away));
    if (source) outward.push_back(*source);
  }
  return choose_own_addresses(bound, interface_addresses(), outward);
}

}  // namespace dorvik::transport
