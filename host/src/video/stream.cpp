#include "host/src/video/stream.h"

#include <algorithm>
#include <utility>

#include "base/src/log.h"
#include "base/src/thread.h"
#include "host/src/net/net_error.h"
#include "proto/src/fragment.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::video");

/// Fits the smallest packet that QUIC allows, so a change of path loses no fragment to its size.
constexpr std::size_t kLargestDatagram = 1100;
/// No more than this waits in the transport, where it can no longer be dropped for a newer frame.
constexpr std::size_t kSendBufferSlack = 24'576;
constexpr Duration kRateTick = 100ms;

/// Fails only when the connection can carry no more video.
Task<Result<>> send_frame(const SharedConnection& connection, VideoQueue& queue, ByteView frame) {
  const transport::Connection& link = connection.transport();
  if (const auto reason = link.ended()) co_return std::unexpected(*reason);
  const auto datagram_size = link.max_datagram_size();
  if (!datagram_size) co_return fail("datagrams are not supported by the peer");

  auto fragments = proto::fragment_frame(frame, connection.next_message_id(),
                                         std::min(*datagram_size, kLargestDatagram));
  if (!fragments) {
    kLog.warn("skipping a video frame: {}", fragments.error());
    queue.skip();
    co_return Result<>();
  }
  connection.use_message_id();

  const std::size_t capacity = connection.datagram_capacity();
  const std::size_t least_space = capacity - std::min(capacity, kSendBufferSlack);
  for (Bytes& fragment : *fragments) {
    if (link.datagram_send_space() < least_space) {
      co_await link.wait_for_datagram_space(least_space);
    }
    const auto sent = link.send_datagram(std::move(fragment));
    if (!sent && sent.error().kind == transport::kDatagramTooLarge) break;
    if (!sent) co_return sent;
  }
  co_return Result<>();
}

Task<> video_sender(SharedConnection connection, std::shared_ptr<StreamShared> shared) {
  const Wakeup wakeup;
  shared->queue.watch(wakeup);
  connection.transport().watch(wakeup);
  while (true) {
    const auto frame = shared->queue.pop();
    if (!frame) {
      // While the screen is still, no later frame would show the viewer that its picture is stale.
      if (connection.transport().take_tail_loss()) shared->keyframe_request = true;
      co_await wait(wakeup);
      continue;
    }

    const auto sent = co_await send_frame(connection, shared->queue, *frame);
    if (!sent) {
      const NetError error{NetError::Datagram, sent.error().text};
      kLog.info("video send failed: {}", error);
      shared->send_stream_end(
          {.text = fmt::format("The PC's video stopped: {}", error), .keep_display = true});
      co_return;
    }
    if (const auto dropped = shared->queue.take_catch_up()) {
      kLog.info("video caught up after drops, forcing a keyframe", field("dropped", *dropped));
      shared->keyframe_request = true;
    }
  }
}

Task<> video_rate_tick(SharedConnection connection, std::shared_ptr<StreamShared> shared) {
  while (true) {
    co_await sleep_for(kRateTick);
    if (!shared->encoder_running) continue;
    if (shared->rate_fixed) co_return;
    if (const auto rate = connection.on_rtt_sample(shared->queue.take_drop_count())) {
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
