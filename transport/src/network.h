// An endpoint's sockets and relay links, as one place to send packets to and get them from.
#pragma once

#include <functional>
#include <vector>

#include "transport/src/options.h"
#include "transport/src/ticket.h"
#include "transport/src/udp_socket.h"

namespace dorvik::transport {

class Network {
 public:
  using OnPacket = std::function<void(const Route&, ByteView)>;

  Network(const Executor& executor, const EndpointOptions& options, OnPacket on_packet);
  Network(const Network&) = delete;

  Result<> open_sockets(const std::optional<SocketAddress>& bind_address);
  /// Nothing is sent or received afterwards.
  void shut() { sockets_.clear(); }

  void send(const Route& route, Packets packets);
  void send(const Route& route, ByteView packet) { send(route, Packets(&packet, 1)); }

  /// The routes to a node that this endpoint can use.
  std::vector<Route> routes_to(const NodeAddress& address);

  /// The addresses at which a peer should try to reach us directly.
  std::vector<SocketAddress> candidates();

  /// Safe on any thread.
  const std::vector<SocketAddress>& bound_addresses() const { return bound_; }
  /// Safe on any thread.
  NodeAddress address() const;

 private:
  Result<> open_socket(const SocketAddress& address);
  const UdpSocket* socket_for(const SocketAddress& remote) const;

  Executor executor_;
  OnPacket on_packet_;
  const NodeId id_;
  const std::vector<SocketAddress> advertised_;
  std::vector<SocketAddress> bound_;
  std::vector<UdpSocket> sockets_;
};

}  // namespace dorvik::transport
