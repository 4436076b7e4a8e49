#include "bench/stream.h"

#include <future>
#include <map>

#include <sys/resource.h>

#include "base/src/statistics.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::bench {
namespace {

using namespace test;
using namespace transport;

constexpr std::size_t kDatagramSize = 1100;
constexpr std::uint32_t kBurstsPerSecond = 60;
constexpr std::uint32_t kDatagramsPerBurst = 40'000'000 / 8 / kBurstsPerSecond / kDatagramSize + 1;
constexpr std::uint32_t kBursts = 10 * kBurstsPerSecond;
constexpr Duration kBurstInterval = Duration(1s) / kBurstsPerSecond;
/// As the host paces itself: it queues no more while this much is waiting.
constexpr std::size_t kSendSlack = 24576;

/// Measures the share of a core that this thread uses.
class ProcessorMeter {
 public:
  double percent() const {
    return 100 * to_milliseconds(thread_usage().processor - used_) /
           to_milliseconds(Clock::now() - start_);
  }

 private:
  Instant start_ = Clock::now();
  Duration used_ = thread_usage().processor;
};

/// Each datagram begins with the number of its burst and the time at which that burst began.
Task<> send_bursts(Connection connection) {
  const std::size_t capacity = connection.datagram_send_space();
  const Instant start = Clock::now();
  for (std::uint32_t burst = 0; burst < kBursts; ++burst) {
    const Instant due = start + burst * kBurstInterval;
    const bool late = Clock::now() > due;
    co_await sleep_until(due);
    Bytes datagram;
    append_big_endian(datagram, burst);
    // A backlog counts as delay; the lateness of our own timer does not.
    append_big_endian<std::uint64_t>(datagram,
                                     (late ? due : Clock::now()).time_since_epoch() / 1ns);
    datagram.resize(kDatagramSize);
    for (std::uint32_t sent = 0; sent < kDatagramsPerBurst; ++sent) {
      if (capacity - connection.datagram_send_space() > kSendSlack) {
        co_await connection.wait_for_datagram_space(capacity - kSendSlack);
      }
      must(connection.send_datagram(datagram));
    }
  }
}

struct Reception {
  std::size_t datagrams = 0;
  /// For each burst, from its start to the last of its datagrams that arrived.
  std::map<std::uint32_t, double> burst_ms;
  Duration longest_silence{};
  Duration span{};
};

Task<Reception> receive_bursts(Connection connection) {
  Reception reception;
  const Instant start = Clock::now();
  Instant last = start;
  const Wakeup wakeup;
  connection.watch(wakeup);
  while (const auto next = connection.try_receive_datagram()) {
    if (!*next) {
      co_await wait(wakeup);
      continue;
    }
    const Instant now = Clock::now();
    const ByteView datagram = **next;
    const Instant began(1ns * read_big_endian<std::uint64_t>(datagram.subspan(4)));
    reception.burst_ms[read_big_endian<std::uint32_t>(datagram)] = to_milliseconds(now - began);
    ++reception.datagrams;
    reception.longest_silence = std::max(reception.longest_silence, now - std::exchange(last, now));
  }
  reception.span = last - start;
  co_return reception;
}

Percentiles<double> burst_times(const Reception& reception, std::uint32_t from_burst) {
  std::vector<double> times;
  for (const auto& [burst, ms] : reception.burst_ms) {
    if (burst >= from_burst) times.push_back(ms);
  }
  return must(percentiles(std::move(times)));
}

}  // namespace

double stream(std::string_view title, const std::vector<Url>& relays) {
  const auto with_relays = [&relays](EndpointOptions options) {
    options.relays = relays;
    return options;
  };
  std::promise<NodeAddress> address;
  auto sender = std::async(std::launch::async, [&] {
    Loop loop;
    const Endpoint endpoint = loop.bind(with_relays(acceptor_options()));
    if (!relays.empty()) loop.run(endpoint.wait_for_home_relay(patiently()));
    address.set_value(endpoint.address());
    const Connection connection = must(loop.run(accept_one(endpoint)));
    const ProcessorMeter meter;
    loop.run(send_bursts(connection));
    const double percent = meter.percent();
    loop.run(endpoint.close());
    return percent;
  });

  Loop loop;
  const Endpoint endpoint = loop.bind(with_relays(dialler_options()));
  Connecting dial = must(endpoint.connect(address.get_future().get(), kAlpn));
  const Connection connection = must(loop.run(dial.finish(patiently())));
  const ProcessorMeter meter;
  const Reception reception = loop.run(receive_bursts(connection));

  const std::size_t sent = kBursts * kDatagramsPerBurst;
  const auto times = burst_times(reception, 0);
  fmt::print("{}\n", title);
  fmt::print("  {:.1f} Mbit/s, lost {} of {}, longest silence {:.0f} ms\n",
             reception.datagrams * kDatagramSize * 8 / to_milliseconds(reception.span) / 1000,
             sent - reception.datagrams, sent, to_milliseconds(reception.longest_silence));
  fmt::print("  a burst takes p50 {:.2f} ms, p95 {:.2f} ms; p50 {:.2f} ms in the last second\n",
             times.p50, times.p95, burst_times(reception, kBursts - kBurstsPerSecond).p50);
  fmt::print("  {:.1f} % of a core to receive, {:.1f} % to send\n", meter.percent(), sender.get());
  return times.p50;
}

ThreadUsage thread_usage() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto span = [](timeval time) { return 1s * time.tv_sec + 1us * time.tv_usec; };
  return {span(usage.ru_utime) + span(usage.ru_stime), usage.ru_nvcsw};
}

}  // namespace dorvik::bench
