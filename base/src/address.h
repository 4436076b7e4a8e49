// IP addresses, and those that this computer has. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/src/format.h"

namespace dorvik {

using IpAddress = boost::asio::ip::address;

/// The IPv4 address that ::ffff:a.b.c.d stands for; any other address as it is.
IpAddress unmapped(const IpAddress& address);

/// What to count a peer under: its IPv4 address, or its IPv6 /64, all of which one computer may
/// command. The link-local /64 is everybody's, so those addresses count whole.
IpAddress source_network(const IpAddress& address);

struct SocketAddress {
  IpAddress ip;
  std::uint16_t port = 0;

  bool operator==(const SocketAddress&) const = default;
  bool operator<(const SocketAddress& other) const {
    return std::tie(ip, port) < std::tie(other.ip, other.port);
  }
};

/// "192.0.2.1:80" or "[2001:db8::1]:80".
std::string to_text(const SocketAddress& address);
std::optional<SocketAddress> parse_socket_address(std::string_view text);

/// One address of one network interface.
struct InterfaceAddress {
  std::string name;
  unsigned index = 0;
  /// The interface's IFF_ flags.
  unsigned flags = 0;
  /// A link-local IPv6 address carries its interface as its scope.
  IpAddress ip;
  std::uint8_t prefix_length = 0;
};

/// In the system's order; empty when they cannot be listed.
std::vector<InterfaceAddress> interface_addresses();

}  // namespace dorvik
