#include "mdns/src/network.h"

#include <algorithm>

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace dorvik::mdns {
namespace {

bool is_on_multicast_link(const InterfaceAddress& address) {
  constexpr unsigned kNeeded = IFF_UP | IFF_RUNNING | IFF_MULTICAST;
  return (address.flags & (kNeeded | IFF_POINTOPOINT | IFF_LOOPBACK)) == kNeeded;
}

std::vector<InterfaceAddress> usable_addresses() {
  std::vector<InterfaceAddress> addresses = interface_addresses();
  const bool offline = std::ranges::none_of(addresses, [](const InterfaceAddress& address) {
    return address.ip.is_v4() && is_on_multicast_link(address);
  });
  std::erase_if(addresses, [offline](const InterfaceAddress& address) {
    const bool stands_in = offline && address.ip.is_v4() && address.ip.is_loopback();
    return !stands_in && !is_on_multicast_link(address);
  });
  return addresses;
}

}  // namespace

Result<NetworkWatch> NetworkWatch::open() {
  Fd netlink(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  const sockaddr_nl changes{.nl_family = AF_NETLINK,
                            .nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR};
  if (!netlink ||
      bind(netlink.get(), reinterpret_cast<const sockaddr*>(&changes), sizeof changes) != 0) {
    return os_failure();
  }
  return NetworkWatch(std::move(netlink));
}

NetworkWatch::NetworkWatch(Fd netlink)
    : netlink_(std::move(netlink)), addresses_(usable_addresses()) {}

bool NetworkWatch::refresh() {
  // What the notices say does not matter, nor that some were lost: the list is read anew.
  char discarded = 0;
  while (recv(netlink_.get(), &discarded, 1, 0) >= 0 || errno == ENOBUFS) {
  }
  const auto before = std::exchange(addresses_, usable_addresses());
  return !std::ranges::equal(before, addresses_, [](const auto& a, const auto& b) {
    return a.index == b.index && a.ip == b.ip;
  });
}

Result<StopSignal> StopSignal::create() {
  Fd event(eventfd(0, EFD_CLOEXEC));
  if (!event) return os_failure();
  return StopSignal(std::move(event));
}

void StopSignal::raise() const { eventfd_write(event_.get(), 1); }

}  // namespace dorvik::mdns
