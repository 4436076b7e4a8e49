// An endpoint's sockets and relay links, as one place to send packets to and get them from.
#pragma once

#include <functional>
#include <vector>

#include "transport/src/options.h"
#include "transport/src/public_addresses.h"
#include "transport/src/relays.h"
#include "transport/src/ticket.h"
#include "transport/src/udp_socket.h"

namespace dorvik::transport {

class Network {
 public:
  /// `on_change` is called when the home relay or the candidates may have changed.
  Network(const Executor& executor, const EndpointOptions& options, OnPacket on_packet,
          std::function<void()> on_change);
  Network(const Network&) = delete;

  Result<> open_sockets(const std::optional<SocketAddress>& bind_address);
  /// Nothing is sent or received afterwards.
  Task<> shut();

  void send(const Route& route, Packets packets);
  void send(const Route& route, ByteView packet) { send(route, Packets(&packet, 1)); }

  /// The routes to a node that this endpoint can use. It starts connecting to their relays.
  std::vector<Route> routes_to(const NodeAddress& address);

  /// The addresses at which a peer should try to reach us directly. Asking is what keeps the
  /// public ones fresh, so that an endpoint with no relayed connection stays silent.
  std::vector<SocketAddress> candidates();

  /// Safe on any thread.
  const std::vector<SocketAddress>& bound_addresses() const { return bound_; }
  /// Safe on any thread.
  NodeAddress address() const;
  std::optional<Url> home_relay() const { return relays_.home(); }

 private:
  Result<> open_socket(const SocketAddress& address);
  void on_udp_packet(const Route& from, ByteView packet);
  void refresh_public_addresses(Instant now);
  const UdpSocket* socket_for(const SocketAddress& remote) const;

  Executor executor_;
  OnPacket on_packet_;
  std::function<void()> on_change_;
  const NodeId id_;
  const std::vector<SocketAddress> advertised_;
  std::vector<SocketAddress> bound_;
  std::vector<UdpSocket> sockets_;
  Relays relays_;
  PublicAddresses public_addresses_;
  std::set<SocketAddress> listed_;
  Instant listed_until_;
};

}  // namespace dorvik::transport
