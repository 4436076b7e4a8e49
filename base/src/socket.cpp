#include "base/src/socket.h"

#include <bit>

#include <sys/un.h>

namespace dorvik {

namespace ip = boost::asio::ip;

IpAddress ip_of(in_addr address) { return ip::address_v4(ntohl(address.s_addr)); }

IpAddress ip_of(in6_addr address, std::uint32_t scope) {
  return ip::address_v6(std::bit_cast<ip::address_v6::bytes_type>(address), scope);
}

std::optional<IpAddress> ip_of(const sockaddr* address) {
  if (address && address->sa_family == AF_INET) {
    return ip_of(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  }
  if (address && address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return ip_of(v6->sin6_addr, v6->sin6_scope_id);
  }
  return std::nullopt;
}

SystemAddress::SystemAddress(const SocketAddress& address) {
  if (address.ip.is_v4()) {
    v4 = {.sin_family = AF_INET,
          .sin_port = htons(address.port),
          .sin_addr = {htonl(address.ip.to_v4().to_uint())}};
  } else {
    v6 = {.sin6_family = AF_INET6,
          .sin6_port = htons(address.port),
          .sin6_addr = std::bit_cast<in6_addr>(address.ip.to_v6().to_bytes()),
          .sin6_scope_id = address.ip.to_v6().scope_id()};
  }
}

SocketAddress SystemAddress::to_socket_address() const {
  if (any.sa_family == AF_INET) return {ip_of(v4.sin_addr), ntohs(v4.sin_port)};
  return {ip_of(v6.sin6_addr, v6.sin6_scope_id), ntohs(v6.sin6_port)};
}

Result<Fd> open_unix_socket(const Path& path, int (*attach)(int, const sockaddr*, socklen_t)) {
  sockaddr_un address{.sun_family = AF_UNIX};
  if (path.native().size() >= sizeof address.sun_path) return os_failure(ENAMETOOLONG);
  path.native().copy(address.sun_path, path.native().size());
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket || attach(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return os_failure();
  }
  return socket;
}

}  // namespace dorvik
