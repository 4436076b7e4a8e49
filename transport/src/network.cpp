#include "transport/src/network.h"

#include "transport/src/own_addresses.h"

namespace dorvik::transport {
namespace {

/// Listing the interfaces is too slow to do for every probe that a peer cares to send.
constexpr Duration kListingLife = 500ms;

/// As a packet from there would name it.
SocketAddress plain(const SocketAddress& address) { return {unmapped(address.ip), address.port}; }

}  // namespace

Network::Network(const Executor& executor, const EndpointOptions& options, OnPacket on_packet,
                 std::function<void()> on_change)
    : executor_(executor),
      on_packet_(std::move(on_packet)),
      on_change_(std::move(on_change)),
      id_(options.secret_key.node_id()),
      advertised_(options.advertised),
      relays_(executor, options, on_packet_, on_change_) {}

Result<> Network::open_sockets(const std::optional<SocketAddress>& bind_address) {
  if (bind_address) return open_socket(plain(*bind_address));
  const Result<> v4 = open_socket({asio::ip::address_v4::any(), 0});
  const Result<> v6 = open_socket({asio::ip::address_v6::any(), 0});
  return v6 ? v6 : v4;
}

Result<> Network::open_socket(const SocketAddress& address) {
  auto socket = UdpSocket::bind(executor_, address, std::bind_front(&Network::on_udp_packet, this));
  if (!socket) return fail(socket);
  bound_.push_back(socket->address());
  sockets_.push_back(std::move(*socket));
  return {};
}

Task<> Network::shut() {
  sockets_.clear();
  return relays_.shut();
}

void Network::send(const Route& route, Packets packets) {
  const auto* direct = std::get_if<DirectRoute>(&route);
  if (!direct) return relays_.send(std::get<RelayRoute>(route), packets);
  if (const UdpSocket* socket = socket_for(direct->remote)) socket->send(*direct, packets);
}

std::vector<Route> Network::routes_to(const NodeAddress& address) {
  std::vector<Route> routes;
  for (const SocketAddress& direct : address.direct) {
    if (socket_for(plain(direct))) routes.emplace_back(DirectRoute{plain(direct)});
  }
  for (const Url& relay : address.relays) {
    if (relays_.dial_through(relay)) routes.emplace_back(RelayRoute{relay, address.id});
  }
  return routes;
}

std::vector<SocketAddress> Network::candidates() {
  const Instant now = Clock::now();
  refresh_public_addresses(now);
  if (now >= listed_until_) {
    listed_ = address().direct;
    listed_until_ = now + kListingLife;
  }
  std::vector<SocketAddress> candidates = public_addresses_.known();
  for (const SocketAddress& own : listed_) {
    if (!std::ranges::count(candidates, own)) candidates.push_back(own);
  }
  return candidates;
}

NodeAddress Network::address() const {
  NodeAddress address{.id = id_, .direct = own_addresses(bound_)};
  for (const SocketAddress& advertised : advertised_) address.direct.insert(plain(advertised));
  if (auto home = home_relay()) address.relays.insert(std::move(*home));
  return address;
}

void Network::on_udp_packet(const Route& from, ByteView packet) {
  const auto response = read_binding_response(packet);
  if (!response) return on_packet_(from, packet);
  if (public_addresses_.on_response(*response)) on_change_();
}

void Network::refresh_public_addresses(Instant now) {
  const auto servers = relays_.stun_addresses();
  const auto request = servers.empty() ? std::nullopt : public_addresses_.take_request(now);
  if (!request) return;
  for (const SocketAddress& server : servers) send(DirectRoute{server}, *request);
}

const UdpSocket* Network::socket_for(const SocketAddress& remote) const {
  for (const UdpSocket& socket : sockets_) {
    if (socket.address().ip.is_v4() == remote.ip.is_v4()) return &socket;
  }
  return nullptr;
}

}  // namespace dorvik::transport
