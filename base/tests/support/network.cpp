#include "base/tests/support/network.h"

#include <fcntl.h>
#include <sched.h>

#include "base/tests/support/support.h"

namespace dorvik::test {

OtherComputer::OtherComputer(std::string name, const std::string& address_here,
                             const std::string& address_there)
    : name_(std::move(name)) {
  shell(fmt::format(R"(
      ip netns add {0}
      ip link add {0} type veth peer name {0} netns {0}
      ip address add {1} dev {0}
      ip link set {0} up
      ip -n {0} address add {2} dev {0}
      ip -n {0} link set {0} up
      ip -n {0} link set lo up)",
                    name_, address_here, address_there));
  // The kernel takes a moment to notice the carrier.
  const std::string ends_up = fmt::format(
      "{{ ip link show {0}; ip -n {0} link show {0}; }} | grep -c 'state UP' || true", name_);
  if (!eventually([&] { return shell(ends_up) == "2\n"; })) throw std::runtime_error("no carrier");
}

OtherComputer::~OtherComputer() {
  shell(fmt::format("ip link delete {0}; ip netns delete {0}", name_));
}

OtherComputer::Visit::Visit(const std::string& name)
    : home_(must(open_file("/proc/thread-self/ns/net", O_RDONLY))) {
  const Fd there = must(open_file(Path("/run/netns") / name, O_RDONLY));
  if (setns(there.get(), CLONE_NEWNET) != 0) must(Result<>(os_failure()));
}

OtherComputer::Visit::~Visit() { EXPECT_EQ(setns(home_.get(), CLONE_NEWNET), 0); }

PacketFilter::PacketFilter(std::string_view match) {
  shell(fmt::format(R"(nft 'table inet dropping {{
      chain input {{ type filter hook input priority 0; {} drop; }}; }}')",
                    match));
}

PacketFilter::~PacketFilter() { shell("nft delete table inet dropping"); }

}  // namespace dorvik::test
