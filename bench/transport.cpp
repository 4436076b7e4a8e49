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

SocketAddress on_loopback(const Endpoint& endpoint) {
  return {asio::ip::address_v4::loopback(), endpoint.bound_addresses().front().port};
}

/// Dials the host and a second address where nobody answers, `kDials` times, and prints how long
/// each dial took to end and how it ended. `filter` drops packets to the host's port, `{}`.
void dial_beside_a_dead_address(std::string_view title, std::string_view filter,
                                const std::function<Task<>(Endpoint)>& answer) {
  constexpr int kDials = 5;
  Loop loop;
  const Endpoint host = loop.bind(acceptor_options());
  // It takes no attempts, as an address that nobody holds any more answers none.
  const Endpoint dead = loop.bind(dialler_options());
  fmt::print("{}\n", title);
  for (int dial_number = 0; dial_number < kDials; ++dial_number) {
    const Endpoint viewer = loop.bind(dialler_options());
    std::optional<PacketFilter> loss;
    if (!filter.empty()) loss.emplace(fmt::format(fmt::runtime(filter), on_loopback(host).port));
    spawn(loop.executor(), answer(host));
    const Instant start = Clock::now();
    Connecting dial =
        must(viewer.connect({host.id(), {on_loopback(host), on_loopback(dead)}}, kAlpn));
    const auto connected = loop.run(dial.finish(Clock::now() + 15s));
    fmt::print("  {}: after {} ms\n", connected ? "connected" : connected.error().text,
               (Clock::now() - start) / 1ms);
    // What the host answers late, and the viewer's close, reach no later dial.
    loop.run(viewer.close());
    loop.run(sleep_for(500ms));
  }
}

void dial_through_a_loss_after_the_retry() {
  dial_beside_a_dead_address(
      "a dial that loses the three packets after the host's Retry, beside a stale address",
      "udp dport {} numgen inc mod 1000000 1-3", [](Endpoint host) -> Task<> {
        // The connection is kept until the host's side has seen it go.
        const auto accepted = co_await accept_one(host);
        if (accepted) co_await sleep_for(200ms);
      });
}

void dial_a_full_host() {
  dial_beside_a_dead_address(
      "a dial that the host refuses, its reservations full, beside a dead address", "",
      [](Endpoint host) -> Task<> {
        while (auto attempt = co_await host.accept()) {
          if (!attempt->retry()) co_return attempt->refuse();
        }
      });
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
  dorvik::bench::dial_through_a_loss_after_the_retry();
  dorvik::bench::dial_a_full_host();
  dorvik::bench::idle();
}
