#include "mdns/src/sockets.h"

#include <bit>

#include "base/src/socket.h"

namespace dorvik::mdns {
namespace {

namespace ip = boost::asio::ip;

// These figures are RFC 6762's (3, 11 and 17).
constexpr std::uint16_t kPort = 5353;
constexpr int kHops = 255;
constexpr std::size_t kMaxPacketBytes = 9000;

IpAddress group_on(const InterfaceAddress& interface) {
  if (interface.ip.is_v4()) return ip::make_address_v4("224.0.0.251");
  return ip::address_v6(ip::make_address_v6("ff02::fb").to_bytes(), interface.index);
}

bool aim_ipv4(const Fd& socket, const InterfaceAddress& interface, bool join) {
  const ip_mreqn group{.imr_multiaddr = {htonl(group_on(interface).to_v4().to_uint())},
                       .imr_address = {htonl(interface.ip.to_v4().to_uint())},
                       .imr_ifindex = static_cast<int>(interface.index)};
  return set_socket_option(socket, IPPROTO_IP, IP_MULTICAST_IF, group) &&
         set_socket_option(socket, IPPROTO_IP, IP_MULTICAST_TTL, kHops) &&
         set_socket_option(socket, IPPROTO_IP, IP_MULTICAST_ALL, 0) &&
         (!join || set_socket_option(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, group));
}

bool aim_ipv6(const Fd& socket, const InterfaceAddress& interface, bool join) {
  const ipv6_mreq group{std::bit_cast<in6_addr>(group_on(interface).to_v6().to_bytes()),
                        interface.index};
  return set_socket_option(socket, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, kHops) &&
         (!join || set_socket_option(socket, IPPROTO_IPV6, IPV6_JOIN_GROUP, group));
}

bool share_group_port(const Fd& socket, const SocketAddress& group) {
  const SystemAddress address(group);
  return set_socket_option(socket, SOL_SOCKET, SO_REUSEADDR, 1) &&
         set_socket_option(socket, SOL_SOCKET, SO_REUSEPORT, 1) &&
         bind(socket.get(), &address.any, address.size()) == 0;
}

}  // namespace

Result<QuerySocket> QuerySocket::open(const InterfaceAddress& interface, Kind kind) {
  const bool v4 = interface.ip.is_v4();
  const bool join = kind == Kind::Group;
  const SocketAddress group{group_on(interface), kPort};
  Fd socket(::socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket || !(v4 ? aim_ipv4 : aim_ipv6)(socket, interface, join) ||
      (join && !share_group_port(socket, group))) {
    return os_failure();
  }
  return QuerySocket(std::move(socket), interface.index, group);
}

void QuerySocket::send(ByteView query) const {
  const SystemAddress to(group_);
  sendto(socket_.get(), query.data(), query.size(), 0, &to.any, to.size());
}

std::optional<Bytes> QuerySocket::receive() const {
  Bytes packet(kMaxPacketBytes);
  SystemAddress from;
  socklen_t from_size = sizeof from;
  const ssize_t size =
      recvfrom(socket_.get(), packet.data(), packet.size(), 0, &from.any, &from_size);
  if (size < 0 || from.to_socket_address().port != kPort) return std::nullopt;
  packet.resize(size);
  return packet;
}

}  // namespace dorvik::mdns
