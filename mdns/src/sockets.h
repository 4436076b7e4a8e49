// The sockets on which a browser asks and listens. For one thread.
#pragma once

#include <optional>

#include "base/src/address.h"
#include "base/src/bytes.h"
#include "base/src/handle.h"
#include "base/src/result.h"

namespace dorvik::mdns {

/// Sends to the mDNS group of one interface, over IPv4 or IPv6.
class QuerySocket {
 public:
  enum class Kind : std::uint8_t {
    /// A member of the group. It hears every announcement and goodbye, but responders delay and
    /// ration what they send there. Bound to the group's address, it cannot take a packet that
    /// was meant for another program.
    Group,
    /// On a port of its own, to which responders reply at once (RFC 6762, 5.1), unless a firewall
    /// is in the way.
    OneShot,
  };

  static Result<QuerySocket> open(const InterfaceAddress& interface, Kind kind);

  int descriptor() const { return socket_.get(); }
  unsigned interface() const { return interface_; }

  /// A query that cannot be sent is as good as lost, and is repeated like one.
  void send(ByteView query) const;

  /// The next packet that has arrived, if a responder sent it.
  std::optional<Bytes> receive() const;

 private:
  QuerySocket(Fd socket, unsigned interface, SocketAddress group)
      : socket_(std::move(socket)), interface_(interface), group_(std::move(group)) {}

  Fd socket_;
  unsigned interface_;
  SocketAddress group_;
};

}  // namespace dorvik::mdns
