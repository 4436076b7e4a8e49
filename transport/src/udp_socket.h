// A UDP socket that moves packets in batches and knows which of the computer's addresses each one
// came to. For the thread of its runtime only.
#pragma once

#include <functional>
#include <memory>

#include "base/src/async.h"
#include "base/src/result.h"
#include "transport/src/route.h"

namespace dorvik::transport {

class UdpSocket {
 public:
  using OnPacket = std::move_only_function<void(const DirectRoute&, ByteView)>;

  /// An IPv6 socket takes IPv6 only. `on_packet` is never handed an empty or truncated packet.
  static Result<UdpSocket> bind(const Executor& executor, const SocketAddress& address,
                                OnPacket on_packet);

  const SocketAddress& address() const;

  /// Never waits: what the system does not take is lost, as it could be further along.
  void send(const DirectRoute& route, Packets packets) const;

 private:
  class State;
  explicit UdpSocket(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

/// The address from which this computer would send to `destination`. Nothing is sent.
std::optional<IpAddress> source_address_for(const IpAddress& destination);

}  // namespace dorvik::transport
