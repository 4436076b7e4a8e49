// What every user of the system's sockets needs. Safe on any thread.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "base/src/address.h"
#include "base/src/os.h"

namespace dorvik {

IpAddress ip_of(in_addr address);
IpAddress ip_of(in6_addr address, std::uint32_t scope = 0);

/// Nothing for null, and for an address of another family.
std::optional<IpAddress> ip_of(const sockaddr* address);

/// A socket address as the system's calls take it.
struct SystemAddress {
  SystemAddress() = default;
  explicit SystemAddress(const SocketAddress& address);

  SocketAddress to_socket_address() const;
  socklen_t size() const { return any.sa_family == AF_INET ? sizeof v4 : sizeof v6; }

  union {
    sockaddr_in6 v6{};
    sockaddr_in v4;
    sockaddr any;
  };
};

/// False, with `errno` set, when the system refuses.
template <typename T>
bool set_socket_option(const Fd& socket, int level, int name, const T& value) {
  return setsockopt(socket.get(), level, name, &value, sizeof value) == 0;
}

/// A Unix stream socket at `path`. `attach` is `::bind` or `::connect`.
Result<Fd> open_unix_socket(const Path& path, int (*attach)(int, const sockaddr*, socklen_t));

}  // namespace dorvik
