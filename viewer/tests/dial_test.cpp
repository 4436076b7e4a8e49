#include "viewer/src/session/dial.h"

#include "base/tests/support/support.h"

namespace dorvik::viewer {
namespace {

using test::must;
using transport::NodeAddress;

TEST(DialAddress, TakesOurRelaysOrStaysOnTheLocalNetwork) {
  const SocketAddress near = must(parse_socket_address("192.168.1.5:7"));
  const SocketAddress far = must(parse_socket_address("198.51.100.5:7"));
  const Url ours = must(parse_url("https://ours.example"));
  const NodeAddress host{{{1}}, {near, far}, {must(parse_url("https://theirs.example"))}};
  const shared::LanNetwork network{near.ip, 24};

  EXPECT_EQ(relay_dial_address(host, std::array{ours}),
            (NodeAddress{host.id, {near, far}, {ours}}));
  EXPECT_EQ(lan_dial_address(host, std::array{network}), (NodeAddress{host.id, {near}}));
  EXPECT_EQ(lan_dial_address(host, {}), NodeAddress{host.id});
}

TEST(DialAddress, ComesFromANodeIdAlone) {
  const transport::NodeId id = must(transport::SecretKey::generate()).node_id();
  EXPECT_EQ(must(parse_node_id(to_text(id))), NodeAddress{id});
  EXPECT_THAT(test::failure_of(parse_node_id("3a7f")),
              testing::StartsWith("not a computer’s NodeId: "));
}

}  // namespace
}  // namespace dorvik::viewer
