// A video stream as its capture thread sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/src/bytes.h"
#include "base/src/result.h"
#include "host/src/video/stream_shared.h"
#include "proto/src/message.h"

namespace dorvik::host {

class CaptureJob {
 public:
  CaptureJob(proto::DisplayInfo display, std::shared_ptr<StreamShared> shared)
      : display_(std::move(display)), shared_(std::move(shared)) {}

  const proto::DisplayInfo& display() const { return display_; }
  StreamShared& shared() const { return *shared_; }

  /// Before every picture: the rate the encoder works at, and whether it can take another.
  void set_send_budget(std::uint32_t bit_rate, bool changeable);

  /// Wraps a picture in a `VideoFrame` and offers it to the sender.
  void queue_encoded_frame(Bytes access_unit, std::uint64_t pts_micros, bool is_keyframe);

  /// Tells the session that the screen cannot be streamed. A display that never gave a frame is
  /// not offered again.
  void report_failure(const Error& error);

 private:
  proto::DisplayInfo display_;
  std::shared_ptr<StreamShared> shared_;
  std::uint32_t sequence_ = 0;
};

/// The body of a capture thread. It returns soon after the stream is stopped.
using CaptureRunner = std::function<void(CaptureJob&)>;

}  // namespace dorvik::host
