// Measures how long a viewer takes to find a host on another computer of its network, when it asks
// again and again. It builds that network, so run it inside scripts/isolate.
#include "base/src/statistics.h"
#include "base/tests/support/network.h"
#include "base/tests/support/support.h"
#include "host/src/lan.h"
#include "viewer/src/lan.h"

int main() {
  using namespace dorvik;
  constexpr int kLookups = 100;
  const std::string node(64, 'a');
  const test::OtherComputer other("lan", "10.0.0.1/24", "10.0.0.2/24");
  const auto advertisement = test::must(
      other.run([&] { return host::start_mdns_advertiser("Desk", 4000, node, {}, true); }));
  const auto time_lookup = [&node] {
    const Instant start = Clock::now();
    if (viewer::find_lan_host(node, test::kPatience).empty()) throw std::runtime_error("no host");
    return to_milliseconds(Clock::now() - start);
  };

  fmt::print("a host that has just started is found after {:.0f} ms\n", time_lookup());
  std::vector<double> samples(kLookups);
  std::ranges::generate(samples, time_lookup);
  const auto times = test::must(percentiles(samples));
  fmt::print("then in p50 {:.1f} ms, p95 {:.1f} ms, at most {:.1f} ms\n", times.p50, times.p95,
             times.max);
}
