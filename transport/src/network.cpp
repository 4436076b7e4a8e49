#include "transport/src/network.h"

#include "transport/src/own_addresses.h"

namespace dorvik::transport {
namespace {

/// As a packet from there would name it.
SocketAddress plain(const SocketAddress& address) { return {unmapped(address.ip), address.port}; }

}  // namespace

Network::Network(const Executor& executor, const EndpointOptions& options, OnPacket on_packet)
    : executor_(executor),
      on_packet_(std::move(on_packet)),
      id_(options.secret_key.node_id()),
      advertised_(options.advertised) {}

Result<> Network::open_sockets(const std::optional<SocketAddress>& bind_address) {
  if (bind_address) return open_socket(plain(*bind_address));
  const Result<> v4 = open_socket({asio::ip::address_v4::any(), 0});
  const Result<> v6 = open_socket({asio::ip::address_v6::any(), 0});
  return v6 ? v6 : v4;
}

Result<> Network::open_socket(const SocketAddress& address) {
  auto socket = UdpSocket::bind(executor_, address, on_packet_);
  if (!socket) return fail(socket);
  bound_.push_back(socket->address());
  sockets_.push_back(std::move(*socket));
  return {};
}

void Network::send(const Route& route, Packets packets) {
  if (const auto* direct = std::get_if<DirectRoute>(&route)) {
    if (const UdpSocket* socket = socket_for(direct->remote)) socket->send(*direct, packets);
  }
}

std::vector<Route> Network::routes_to(const NodeAddress& address) {
  std::vector<Route> routes;
  for (const SocketAddress& direct : address.direct) {
    if (socket_for(plain(direct))) routes.emplace_back(DirectRoute{plain(direct)});
  }
  return routes;
}

std::vector<SocketAddress> Network::candidates() {
  const std::set<SocketAddress> direct = address().direct;
  return {direct.begin(), direct.end()};
}

NodeAddress Network::address() const {
  NodeAddress address{.id = id_, .direct = own_addresses(bound_)};
  for (const SocketAddress& advertised : advertised_) address.direct.insert(plain(advertised));
  return address;
}

const UdpSocket* Network::socket_for(const SocketAddress& remote) const {
  for (const UdpSocket& socket : sockets_) {
    if (socket.address().ip.is_v4() == remote.ip.is_v4()) return &socket;
  }
  return nullptr;
}

}  // namespace dorvik::transport
