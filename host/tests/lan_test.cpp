#include "host/src/lan.h"

#include <net/if.h>

#include "base/tests/support/network.h"
#include "base/tests/support/support.h"
#include "host/src/shared/lan.h"

namespace dorvik::shared {
namespace {

IpAddress ip(const char* text) { return boost::asio::ip::make_address(text); }

TEST(LanRule, JudgesAnAddressByFixedRangesThenByOurNetworks) {
  const LanNetwork networks[] = {{ip("192.168.1.5"), 24},      {ip("172.16.8.1"), 21},
                                 {ip("100.100.1.1"), 10},      {ip("8.8.8.8"), 0},
                                 {ip("100.128.0.1"), 32},      {ip("2001:db8:1:2::1"), 128},
                                 {ip("fd7a:115c:a1e0::1"), 64}};
  for (const char* local : {"192.168.1.20", "::ffff:192.168.1.20", "172.16.15.255", "100.128.0.1",
                            "2001:db8:1:2:ffff::9"}) {
    EXPECT_TRUE(address_on_local_subnet(ip(local), networks)) << local;
    EXPECT_FALSE(address_on_local_subnet(ip(local), {})) << local;
  }
  for (const char* always : {"127.9.0.1", "169.254.3.4", "::1", "fe80::1", "febf::1"}) {
    EXPECT_TRUE(address_on_local_subnet(ip(always), {})) << always;
  }
  for (const char* remote :
       {"192.168.2.20", "172.16.16.0", "100.100.1.2", "::ffff:100.64.0.0", "100.127.255.255",
        "8.8.8.8", "2001:db8:1:3::1", "fd7a:115c:a1e0::5", "fec0::1", "c0a8:105::"}) {
    EXPECT_FALSE(address_on_local_subnet(ip(remote), networks)) << remote;
  }
}

TEST(LanRule, SkipsTunnelsAndLoopback) {
  const IpAddress address = ip("192.168.1.5");
  for (const char* name : {"eth0", "wlp2s0", "vtun", "macvtap0"}) {
    EXPECT_TRUE(is_lan_interface({.name = name, .ip = address})) << name;
  }
  for (const char* name : {"tailscale0", "my-WireGuard", "x-TAP-Windows", "Tap0", "wg0", "ztabc"}) {
    EXPECT_FALSE(is_lan_interface({.name = name, .ip = address})) << name;
  }
  for (const char* own : {"127.0.1.1", "0.0.0.0", "::1", "::"}) {
    EXPECT_FALSE(is_lan_interface({.name = "eth0", .ip = ip(own)})) << own;
  }
  EXPECT_FALSE(is_lan_interface({.name = "ppp0", .flags = IFF_POINTOPOINT, .ip = address}));
}

TEST(LanRule, ReadsTheInterfacesAnewForEveryPeer) {
  const test::OtherComputer behind_vpn("wg0", "192.168.1.5/24", "192.168.1.20/24");
  EXPECT_EQ(is_remote_address(ip("192.168.1.20")), Locality::Unknown);
  EXPECT_EQ(is_remote_address(ip("127.0.0.1")), Locality::Local);
  EXPECT_EQ(is_remote_address(std::nullopt), Locality::Remote);

  const test::OtherComputer neighbour("eth0", "10.1.0.1/16", "10.1.0.2/16");
  EXPECT_EQ(is_remote_address(ip("10.1.200.2")), Locality::Local);
  EXPECT_EQ(is_remote_address(ip("192.168.1.20")), Locality::Remote);
}

TEST(LanAdvertisement, NamesTheNodeTheDeviceAndTheOfferToPair) {
  const std::string node = "0123456789abcdef" + std::string(48, 'e');
  const auto offering = host::advertise_lan("Studio.PC", 4000, node, {0xab}, true);
  EXPECT_EQ(offering.type, "_dorvik._udp.local.");
  EXPECT_EQ(offering.host, "dorvik-0123456789abcdef.local.");
  const std::string id = "id=AB000000-0000-0000-0000-000000000000";
  EXPECT_THAT(offering.txt, testing::ElementsAre("node=" + node, id, "pair=1"));
  EXPECT_THAT(host::advertise_lan("Studio.PC", 4000, node, {0xab}, false).txt,
              testing::ElementsAre("node=" + node, id));
}

}  // namespace
}  // namespace dorvik::shared
