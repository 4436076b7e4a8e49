#include "base/src/address.h"

#include <algorithm>
#include <bit>

#include <ifaddrs.h>
#include <net/if.h>

#include "base/src/handle.h"
#include "base/src/socket.h"
#include "base/src/text.h"

namespace dorvik {
namespace {

namespace ip = boost::asio::ip;

std::uint8_t count_ones(const IpAddress& netmask) {
  if (netmask.is_v4()) return std::popcount(netmask.to_v4().to_uint());
  int ones = 0;
  for (const unsigned char byte : netmask.to_v6().to_bytes()) ones += std::popcount(byte);
  return ones;
}

}  // namespace

IpAddress unmapped(const IpAddress& address) {
  if (!address.is_v6() || !address.to_v6().is_v4_mapped()) return address;
  return ip::make_address_v4(ip::v4_mapped, address.to_v6());
}

IpAddress source_network(const IpAddress& address) {
  if (address.is_v4() || address.to_v6().is_link_local()) return address;
  auto bytes = address.to_v6().to_bytes();
  std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), 0);
  return ip::address_v6(bytes);
}

std::string to_text(const SocketAddress& address) {
  const std::string ip = address.ip.to_string();
  return fmt::format("{}:{}", address.ip.is_v6() ? '[' + ip + ']' : ip, address.port);
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == text.npos || text.contains('+') || text.contains('\0')) return std::nullopt;
  const auto port = parse_unsigned<std::uint16_t>(text.substr(colon + 1));
  std::string_view host = text.substr(0, colon);
  const bool bracketed = host.starts_with('[') && host.ends_with(']');
  if (bracketed) host = host.substr(1, host.size() - 2);

  boost::system::error_code invalid;
  const IpAddress address = ip::make_address(std::string(host), invalid);
  if (!port || invalid || address.is_v6() != bracketed) return std::nullopt;
  return SocketAddress{address, *port};
}

std::vector<InterfaceAddress> interface_addresses() {
  ifaddrs* first = nullptr;
  if (getifaddrs(&first) != 0) return {};
  const Handle<ifaddrs, freeifaddrs> list(first);

  std::vector<InterfaceAddress> addresses;
  for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
    const auto address = ip_of(entry->ifa_addr);
    if (!address) continue;
    addresses.push_back({
        .name = entry->ifa_name,
        .index = if_nametoindex(entry->ifa_name),
        .flags = entry->ifa_flags,
        .ip = *address,
        .prefix_length = count_ones(ip_of(entry->ifa_netmask).value_or(IpAddress{})),
    });
  }
  return addresses;
}

}  // namespace dorvik
