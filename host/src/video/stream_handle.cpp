// A session's hold on a stream, which needs no connection.
#include <utility>

#include "base/src/log.h"
#include "host/src/video/stream.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::video");

}  // namespace

VideoStream::VideoStream(std::uint32_t display_id, std::shared_ptr<StreamShared> shared,
                         Receiver<StreamEndNotice> end_notice)
    : display_id_(display_id), shared_(std::move(shared)), end_notice_(std::move(end_notice)) {}

VideoStream& VideoStream::operator=(VideoStream other) noexcept {
  std::swap(display_id_, other.display_id_);
  std::swap(shared_, other.shared_);
  std::swap(end_notice_, other.end_notice_);
  std::swap(sender_, other.sender_);
  std::swap(rate_tick_, other.rate_tick_);
  return *this;
}

void VideoStream::request_keyframe() const {
  if (shared_->keyframe_encoding() ||
      shared_->queue.keyframe_under_way(Clock::now(), shared_->keyframe_answer_window)) {
    kLog.debug("a keyframe is under way", field("display", display_id_));
    return;
  }
  shared_->keyframe_request = true;
}

VideoStream::~VideoStream() {
  if (!shared_) return;
  shared_->stop = true;
  kLog.info("stopped streaming", field("display", display_id_));
}

}  // namespace dorvik::host
