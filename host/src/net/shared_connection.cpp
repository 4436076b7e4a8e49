#include "host/src/net/shared_connection.h"

#include <utility>

#include "base/src/log.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::net");
/// Often enough to follow the round trip through a dropout, seldom enough to keep the log short.
constexpr Duration kRoundTripLogInterval = 250ms;

}  // namespace

SharedConnection::SharedConnection(Executor executor, transport::Connection connection)
    : executor_(std::move(executor)), connection_(std::move(connection)) {}

std::optional<std::uint32_t> SharedConnection::on_rtt_sample(std::uint64_t dropped_video,
                                                             Duration queue_wait) const {
  const auto path = connection_.selected_path();
  if (!path) return std::nullopt;

  RateController& controller = stats_->controller;
  const Instant now = Clock::now();
  if (now - stats_->round_trip_logged >= kRoundTripLogInterval) {
    stats_->round_trip_logged = now;
    kLog.debug("round trip", field("rtt_ms", fmt::format("{:.1f}", to_milliseconds(path->rtt))));
  }
  const auto rate = controller.update_rate(now, dropped_video, path->rtt, queue_wait,
                                           connection_.take_longest_silence());
  if (const auto& spared = controller.spared()) {
    kLog.debug(
        "a silence spares a sample of the video rate",
        field("silence_ms", fmt::format("{:.0f}", to_milliseconds(spared->dropout.length()))),
        field("wait_ms", fmt::format("{:.1f}", to_milliseconds(spared->wait))),
        field("dropped_video", spared->dropped_video));
  }
  if (rate) {
    kLog.debug("video rate", field("kbit_s", *rate / 1000),
               field("queue_ms", fmt::format("{:.0f}", to_milliseconds(controller.queue()))),
               field("rtt_ms", fmt::format("{:.1f}", to_milliseconds(path->rtt))),
               field("wait_ms", fmt::format("{:.1f}", to_milliseconds(queue_wait))),
               field("dropped_video", dropped_video));
  }
  return rate;
}

}  // namespace dorvik::host
