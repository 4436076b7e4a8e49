// One viewer's video, from its capture thread to the connection's datagrams. For the network
// thread.
#pragma once

#include <cstdint>
#include <memory>

#include "base/src/async.h"
#include "host/src/net/shared_connection.h"
#include "host/src/video/capture_job.h"

namespace dorvik::host {

/// Dropping it stops the stream, without waiting for the capture thread.
class VideoStream {
 public:
  /// The bare handle, to which `start_video` adds the thread and the tasks.
  VideoStream(std::uint32_t display_id, std::shared_ptr<StreamShared> shared,
              Receiver<StreamEndNotice> end_notice);
  VideoStream(VideoStream&&) noexcept = default;
  VideoStream& operator=(VideoStream other) noexcept;
  ~VideoStream();

  std::uint32_t display_id() const { return display_id_; }

  /// Unless a keyframe is on its way already, or has just left, which answers the request.
  void request_keyframe() const;

  /// Gives the one notice of a stream that has failed.
  Receiver<StreamEndNotice>& end_notice() { return end_notice_; }

 private:
  friend VideoStream start_video(const proto::DisplayInfo&, const SharedConnection&, CaptureRunner);

  std::uint32_t display_id_;
  std::shared_ptr<StreamShared> shared_;
  Receiver<StreamEndNotice> end_notice_;
  ScopedTask sender_;
  ScopedTask rate_tick_;
};

/// Never fails: whatever goes wrong arrives as the stream's end notice.
VideoStream start_video(const proto::DisplayInfo& display, const SharedConnection& connection,
                        CaptureRunner capture_runner);

}  // namespace dorvik::host
