#include "viewer/src/session/dial.h"

namespace dorvik::viewer {

using transport::NodeAddress;

Result<NodeAddress> parse_node_id(std::string_view text) {
  const auto id = transport::parse_node_id(text);
  if (!id) return fail("not a computer’s NodeId: expected 64 lower-case hexadecimal digits");
  return NodeAddress{.id = *id};
}

NodeAddress relay_dial_address(const NodeAddress& host, std::span<const Url> relays) {
  return {.id = host.id, .direct = host.direct, .relays = {relays.begin(), relays.end()}};
}

NodeAddress lan_dial_address(const NodeAddress& host,
                             std::span<const shared::LanNetwork> networks) {
  NodeAddress nearby{.id = host.id};
  for (const SocketAddress& address : host.direct) {
    if (shared::address_on_local_subnet(address.ip, networks)) nearby.direct.insert(address);
  }
  return nearby;
}

}  // namespace dorvik::viewer
