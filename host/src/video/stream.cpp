#include "host/src/video/stream.h"

#include <utility>

#include "base/src/log.h"
#include "base/src/thread.h"
#include "host/src/net/net_error.h"
#include "host/src/video/frame_sender.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::video");

constexpr Duration kRateTick = 100ms;

/// A keyframe that left less than a round trip and this long ago answers a request: the viewer
/// asked before it could have seen it.
constexpr Duration kKeyframeAnswerMargin = 30ms;

/// After the viewer has lost a frame for good, what waits for it gives way to a keyframe, which it
/// would ask for a round trip later.
void resync(StreamShared& shared, PictureBreak lost) {
  if (lost.keyframe_lost) shared.queue.keyframe_damaged();
  // Encoding first: a keyframe counts as encoding until the queue has it, so in this order one
  // that moves on meanwhile is found in the queue.
  const bool encoding = shared.keyframe_encoding();
  if (shared.queue.drop_until_keyframe() || encoding) return;
  kLog.debug("the viewer has lost a frame: forcing a keyframe");
  shared.keyframe_request = true;
}

Task<> video_sender(SharedConnection connection, std::shared_ptr<StreamShared> shared) {
  FrameSender sender(std::move(connection));
  const Wakeup woken;
  shared->queue.watch(woken);
  sender.watch(woken);
  while (true) {
    sender.resend_lost();
    if (const auto lost = sender.take_break()) resync(*shared, *lost);
    if (sender.holds_back()) {
      co_await sender.wait_out_silence(woken);
      continue;
    }
    auto frame = shared->queue.pop();
    if (!frame) {
      co_await sender.rest(woken);
      continue;
    }

    const auto sent = co_await sender.send(frame->bytes, frame->is_keyframe);
    if (!sent) {
      const NetError error{NetError::Datagram, sent.error().text};
      kLog.info("video send failed: {}", error);
      shared->send_stream_end(
          {.text = fmt::format("The PC's video stopped: {}", error), .keep_display = true});
      co_return;
    }
    if (*sent) {
      shared->queue.sent(Clock::now());
    } else {
      shared->queue.skip();
    }
    if (const auto dropped = shared->queue.take_catch_up()) {
      kLog.info("video caught up after drops, forcing a keyframe", field("dropped", *dropped));
      shared->keyframe_request = true;
    }
  }
}

/// Follows the path for as long as the stream lasts, whether or not the encoder can change its
/// rate.
Task<> video_rate_tick(SharedConnection connection, std::shared_ptr<StreamShared> shared) {
  while (true) {
    co_await sleep_for(kRateTick);
    if (const auto path = connection.transport().selected_path()) {
      shared->keyframe_answer_window = path->rtt + kKeyframeAnswerMargin;
    }
    if (!shared->encoder_running || shared->rate_fixed) continue;
    const Instant now = Clock::now();
    if (const auto rate = connection.on_rtt_sample(shared->queue.take_drop_count(),
                                                   shared->queue.take_longest_wait(now))) {
      shared->target_bit_rate = *rate;
    }
  }
}

void start_capture_thread(CaptureJob job, CaptureRunner capture_runner) {
  const auto started =
      start_detached_thread(fmt::format("video {}", job.display().id),
                            [job, run = std::move(capture_runner)]() mutable { run(job); });
  if (started) return;
  kLog.error("starting the capture thread: {}", started.error());
  job.report_failure(started.error());
}

}  // namespace

VideoStream start_video(const proto::DisplayInfo& display, const SharedConnection& connection,
                        CaptureRunner capture_runner) {
  auto [end_notice, end_receiver] = make_oneshot<StreamEndNotice>();
  const auto shared =
      std::make_shared<StreamShared>(connection.current_bit_rate(), std::move(end_notice));

  VideoStream stream(display.id, shared, std::move(end_receiver));
  stream.sender_ = ScopedTask(connection.executor(), video_sender(connection, shared));
  stream.rate_tick_ = ScopedTask(connection.executor(), video_rate_tick(connection, shared));
  start_capture_thread(CaptureJob(display, shared), std::move(capture_runner));
  kLog.info("streaming", field("display", display.id));
  return stream;
}

}  // namespace dorvik::host
