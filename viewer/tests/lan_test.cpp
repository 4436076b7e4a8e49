#include "viewer/src/lan.h"

#include <sys/resource.h>

#include "base/src/channel.h"
#include "base/tests/support/network.h"
#include "base/tests/support/support.h"
#include "host/src/lan.h"

namespace dorvik::viewer {
namespace {

using namespace test;
using boost::asio::ip::make_address;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::string_view kType = "_dorvik._udp.local.";
const std::string kNode(64, 'a');

TEST(LanHostMap, ReportsOnlyRealChanges) {
  LanHostMap hosts;
  const std::string name = "Desk._dorvik._udp.local.";
  EXPECT_FALSE(hosts.remove_lan_host(name));
  EXPECT_TRUE(hosts.update_lan_host(name, kType, "AB", false));
  EXPECT_FALSE(hosts.update_lan_host(name, kType, "ab", false));
  EXPECT_TRUE(hosts.update_lan_host(name, kType, "ab", true));
  EXPECT_THAT(hosts.lan_host_list(), ElementsAre(HostEntry{"ab", "Desk", true}));
  EXPECT_TRUE(hosts.remove_lan_host(name));
}

TEST(LanHostMap, ListsEachNodeOnceInTheOrderOfNames) {
  LanHostMap hosts;
  hosts.update_lan_host("b._dorvik._udp.local.", kType, "1", true);
  hosts.update_lan_host("a b._dorvik._udp.local.", kType, "1", false);
  hosts.update_lan_host("a._dorvik._udp.local.", kType, "2", false);
  hosts.update_lan_host("x_dorvik._udp.local.", kType, "0", false);
  EXPECT_THAT(hosts.lan_host_list(), ElementsAre(HostEntry{"2", "a"}, HostEntry{"1", "a b"},
                                                 HostEntry{"0", "x_dorvik._udp.local."}));
}

class ViewerLan : public testing::Test {
 protected:
  host::MdnsAdvertisement advertise(const mdns::Registration& registration) const {
    return other.run([&] { return must(mdns::Responder::start(registration)); });
  }

  const OtherComputer other{"lan", "10.0.0.1/24", "10.0.0.9/24"};
};

TEST_F(ViewerLan, ListsAHostWhileItAdvertises) {
  auto [sender, lists] = make_channel<std::vector<HostEntry>>();
  const auto browse = browse_lan_hosts([sender](auto hosts) { sender.send(std::move(hosts)); });
  const auto nameless =
      advertise({.instance = "No node", .type = std::string(kType), .host = "b.local."});
  std::optional host = advertise(host::advertise_lan("Studio.PC", 4000, kNode, {}, true));
  EXPECT_THAT(must(lists.receive_blocking(patiently())),
              ElementsAre(HostEntry{kNode, "Studio.PC", true}));
  host.reset();
  EXPECT_THAT(must(lists.receive_blocking(patiently())), IsEmpty());
}

TEST_F(ViewerLan, ReportsACrowdInFewLists) {
  constexpr std::size_t kCrowd = 8;
  std::vector<host::MdnsAdvertisement> crowd;
  while (crowd.size() < kCrowd) {
    const auto name = std::to_string(crowd.size());
    crowd.push_back(
        advertise(host::advertise_lan(name, 4000, std::string(64, name[0]), {}, false)));
  }
  auto [sender, lists] = make_channel<std::vector<HostEntry>>();
  const Instant start = Clock::now();
  const auto browse = browse_lan_hosts([sender](auto hosts) { sender.send(std::move(hosts)); });
  int earlier_lists = 0;
  while (must(lists.receive_blocking(patiently())).size() < kCrowd) ++earlier_lists;
  EXPECT_LE(earlier_lists, (Clock::now() - start) / 500ms);
}

TEST_F(ViewerLan, FindsEveryAddressOfTheHostAskedForAndOfNoOther) {
  shell("ip -n lan address add 10.0.0.3/24 dev lan");
  const auto decoy = advertise(host::advertise_lan("A", 1, std::string(64, 'B'), {}, false));
  for (const std::uint16_t port : {4000, 4001}) {
    const auto host = advertise(host::advertise_lan("Desk", port, kNode, {}, false));
    EXPECT_THAT(find_lan_host(kNode, kPatience),
                ElementsAre(SocketAddress{make_address("10.0.0.3"), port},
                            SocketAddress{make_address("10.0.0.9"), port}));
  }
  EXPECT_THAT(find_lan_host(std::string(64, 'b'), 300ms), IsEmpty());
}

TEST(ViewerLanFailure, OnlyWarns) {
  const LogCapture log;
  rlimit usual{};
  getrlimit(RLIMIT_NOFILE, &usual);
  const rlimit no_descriptors{0, usual.rlim_max};
  setrlimit(RLIMIT_NOFILE, &no_descriptors);
  const bool browsing = browse_lan_hosts([](auto) {}).has_value();
  const auto found = find_lan_host(kNode, kPatience);
  setrlimit(RLIMIT_NOFILE, &usual);

  EXPECT_FALSE(browsing);
  EXPECT_THAT(found, IsEmpty());
  EXPECT_TRUE(log.contains("mDNS unavailable, every host shows as offline: Too many open files"));
  EXPECT_TRUE(log.contains("mDNS unavailable: Too many open files"));
}

}  // namespace
}  // namespace dorvik::viewer
