// The relay's sockets, all on one port: TCP for its clients, UDP for their STUN requests.
#pragma once

#include <functional>
#include <list>
#include <optional>

#include "base/src/address.h"
#include "base/src/async.h"
#include "base/src/handle.h"
#include "base/src/result.h"
#include "transport/src/udp_socket.h"

namespace dorvik::relay {

/// Works until it is dropped, on the thread of its runtime.
class Listener {
 public:
  using ConnectionHandler = std::move_only_function<void(Fd socket, const IpAddress& from)>;

  /// "[::]" takes IPv4 as well, and port 0 any free port.
  static Result<Listener> open(const Executor& executor, const SocketAddress& address,
                               ConnectionHandler on_connection);

  const SocketAddress& address() const { return address_; }

 private:
  Listener() = default;

  Result<> answer_stun(const Executor& executor, const SocketAddress& address);

  SocketAddress address_;
  ScopedTask accepting_;
  /// A list, since each socket's handler refers to its place.
  std::list<std::optional<transport::UdpSocket>> stun_sockets_;
};

}  // namespace dorvik::relay
