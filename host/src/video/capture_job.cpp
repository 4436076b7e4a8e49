#include "host/src/video/capture_job.h"

#include "base/src/log.h"
#include "proto/src/codec.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::video");

}  // namespace

void CaptureJob::set_send_budget(std::uint32_t bit_rate, bool changeable) {
  shared_->queue.set_budget(bit_rate);
  if (!changeable) shared_->rate_fixed = true;
  shared_->encoder_running = true;
}

void CaptureJob::queue_encoded_frame(Bytes access_unit, std::uint64_t pts_micros,
                                     bool is_keyframe) {
  auto frame = proto::encode_message(proto::VideoFrame{.header = {.display_id = display_.id,
                                                                  .sequence = ++sequence_,
                                                                  .pts_micros = pts_micros,
                                                                  .is_keyframe = is_keyframe,
                                                                  .codec = proto::VideoCodec::H264},
                                                       .data = std::move(access_unit)});
  if (!frame) return kLog.error("encoding a video frame: {}", frame.error());
  shared_->queue.push(std::move(*frame), is_keyframe, Clock::now());
}

void CaptureJob::report_failure(const Error& error) {
  shared_->send_stream_end({.text = fmt::format("The PC can't stream its screen: {}", error),
                            .keep_display = sequence_ != 0});
}

}  // namespace dorvik::host
