// The part of a viewer's connection that its video streams use, one after another. For the network
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/src/net/rate_controller.h"
#include "transport/src/connection.h"

namespace dorvik::host {

/// Copies share the connection, its rate controller and its message ids.
class SharedConnection {
 public:
  SharedConnection(Executor executor, transport::Connection connection);

  const Executor& executor() const { return executor_; }
  const transport::Connection& transport() const { return connection_; }

  /// Numbers the video frames of the connection from 0, wrapping around.
  std::uint32_t next_message_id() const { return stats_->next_message_id; }
  void use_message_id() const { ++stats_->next_message_id; }

  /// In bits a second.
  std::uint32_t current_bit_rate() const { return stats_->controller.rate(); }

  /// Shows the controller the path's round-trip time, the frames dropped since the last call, the
  /// longest that a frame has waited meanwhile to be sent, and the peer's longest silence since the
  /// last call. The new rate, if it has changed. Logs the round trip at DEBUG now and then.
  std::optional<std::uint32_t> on_rtt_sample(std::uint64_t dropped_video,
                                             Duration queue_wait) const;

 private:
  struct ConnStats {
    RateController controller;
    std::uint32_t next_message_id = 0;
    Instant round_trip_logged{};
  };

  Executor executor_;
  transport::Connection connection_;
  std::shared_ptr<ConnStats> stats_ = std::make_shared<ConnStats>();
};

}  // namespace dorvik::host
