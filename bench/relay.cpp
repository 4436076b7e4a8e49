// Measures dorvik-relay on loopback: what it adds to a stream, and what streams and idle endpoints
// cost it. It blocks the direct path with nftables, so run it inside scripts/isolate.
#include <list>

#include "base/src/text.h"
#include "base/tests/support/network.h"
#include "bench/stream.h"
#include "relay/src/server.h"
#include "relay/tests/support/test_relay.h"
#include "transport/src/relay/link.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::bench {
namespace {

using namespace test;

constexpr int kIdleEndpoints = 1000;
/// Two rounds of keep-alives.
constexpr Duration kIdleTime = 20s;

class RelayProcess {
 public:
  RelayProcess() { must(process_.read_line()); }

  const Url url = must(parse_url("https://127.0.0.1"));

  Duration processor_time() const {
    clockid_t clock{};
    timespec time{};
    clock_getcpuclockid(process_.pid(), &clock);
    clock_gettime(clock, &time);
    return 1s * time.tv_sec + 1ns * time.tv_nsec;
  }

  /// The share of a core that the relay uses while `work` runs.
  double percent_during(const std::function<void()>& work) const {
    const Instant start = Clock::now();
    const Duration used = processor_time();
    work();
    return 100 * to_milliseconds(processor_time() - used) / to_milliseconds(Clock::now() - start);
  }

  double resident_kib() const {
    const std::string pages = read_text(fmt::format("/proc/{}/statm", process_.pid()));
    return must(parse_unsigned<unsigned>(split(pages, ' ')[1])) * (getpagesize() / 1024.0);
  }

 private:
  const RelayCertificate certificate_;
  Process process_{{"sh", "-c", R"(exec "$0" --listen 127.0.0.1:443 --cert "$1" --key "$2" 2>&1)",
                    DORVIK_RELAY_PROGRAM, certificate_.certificate_file(),
                    certificate_.key_file()}};
};

void relayed_stream() {
  const RelayProcess relay;
  const double direct_ms = stream("a direct path");
  const PacketFilter no_direct_path("meta l4proto udp");
  double relayed_ms = 0;
  const double percent =
      relay.percent_during([&] { relayed_ms = stream("through the relay", {relay.url}); });
  fmt::print("  the relay adds {:.2f} ms at the median, and uses {:.1f} % of a core\n",
             relayed_ms - direct_ms, percent);
}

void idle_endpoints() {
  const RelayProcess relay;
  Loop loop;
  std::list<transport::RelayLink> links;
  const auto connect_one = [&] {
    const auto& link =
        links.emplace_back(loop.executor(), relay.url, must(transport::SecretKey::generate()),
                           [](const transport::NodeId&, ByteView) {});
    const auto connected = [&link] { return link.connected(); };
    if (!loop.run(wait_until_ready(link, connected, patiently()))) {
      throw std::runtime_error("an endpoint could not connect");
    }
  };

  connect_one();  // What only the first one costs is not counted.
  const double kib_before = relay.resident_kib();
  const Duration used_before = relay.processor_time();
  for (int count = 0; count < kIdleEndpoints; ++count) connect_one();
  const double ms_to_admit = to_milliseconds(relay.processor_time() - used_before) / kIdleEndpoints;
  const double percent = relay.percent_during([&] { loop.run(sleep_for(kIdleTime)); });

  fmt::print("{} idle endpoints\n", kIdleEndpoints);
  fmt::print("  {:.0f} KiB each, {:.2f} ms of a core to admit each, {:.2f} % of a core for all\n",
             (relay.resident_kib() - kib_before) / kIdleEndpoints, ms_to_admit, percent);
}

}  // namespace
}  // namespace dorvik::bench

int main() {
  dorvik::relay::raise_descriptor_limit();
  dorvik::bench::idle_endpoints();
  dorvik::bench::relayed_stream();
}
