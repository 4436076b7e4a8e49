#include "viewer/src/lan.h"

#include <thread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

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

// Computers keep the names they came with, so two hosts of one name may well start together.
TEST_F(ViewerLan, FindsTwoHostsOfOneNameThatStartedTogether) {
  const std::string stranger(64, 'd');
  const auto first = advertise(host::advertise_lan("Desk", 4500, stranger, {}, false));
  const auto second = advertise(host::advertise_lan("Desk", 4501, kNode, {}, false));
  EXPECT_THAT(find_lan_host(kNode, kPatience),
              ElementsAre(SocketAddress{make_address("10.0.0.9"), 4501}));

  auto [sender, lists] = make_channel<std::vector<HostEntry>>();
  const auto browse = browse_lan_hosts([sender](auto hosts) { sender.send(std::move(hosts)); });
  std::vector<HostEntry> hosts;
  while (hosts.size() < 2) hosts = must(lists.receive_blocking(patiently()));
  // The one that ranks higher keeps the name: they do not both give it up.
  EXPECT_THAT(hosts, ElementsAre(HostEntry{kNode, "Desk"}, HostEntry{stranger, "Desk (2)"}));
}

/// As a sandbox may, for the rest of this thread's life.
void forbid_sockets() {
  sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{std::size(rules), rules};
  ASSERT_EQ(prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
}

TEST(ViewerLanFailure, OnlyWarns) {
  const LogCapture log;
  std::thread([] {
    forbid_sockets();
    EXPECT_FALSE(browse_lan_hosts([](auto) {}));
    EXPECT_THAT(find_lan_host(kNode, kPatience), IsEmpty());
  }).join();
  EXPECT_TRUE(log.contains("mDNS unavailable, every host shows as offline: Permission denied"));
  EXPECT_TRUE(log.contains("mDNS unavailable: Permission denied"));
}

}  // namespace
}  // namespace dorvik::viewer
