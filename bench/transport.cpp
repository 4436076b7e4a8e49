// Measures the transport on loopback with a stream shaped like video: 40 Mbit/s in 60 bursts a
// second. It drops packets with nftables, so run it inside scripts/isolate.
#include <thread>

#include "base/tests/support/network.h"
#include "bench/stream.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::bench {
namespace {

using namespace test;
using namespace transport;

void stream_with_loss() {
  const PacketFilter filter("meta l4proto udp numgen random mod 1000 < 5");
  stream("0.5 % loss each way");
}

void stream_with_blackout() {
  const std::jthread blackout([] {
    std::this_thread::sleep_for(3s);
    const PacketFilter filter("meta l4proto udp");
    std::this_thread::sleep_for(2s);
  });
  stream("a blackout of 2 s");
}

void idle() {
  Loop loop;
  const Endpoint endpoint = loop.bind(acceptor_options());
  const long before = thread_usage().sleeps;
  loop.run(sleep_for(3s));
  // One sleep is this measurement's own.
  fmt::print("an idle endpoint\n  woke {} times in 3 s\n", thread_usage().sleeps - before - 1);
}

}  // namespace
}  // namespace dorvik::bench

int main() {
  dorvik::bench::stream("a clean path");
  dorvik::bench::stream_with_loss();
  dorvik::bench::stream_with_blackout();
  dorvik::bench::idle();
}
