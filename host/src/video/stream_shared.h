// Where the parties of one video stream meet: its capture thread, its sender and rate tasks, and
// the session that holds it. Safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/src/channel.h"
#include "base/src/clock.h"
#include "host/src/video/queue.h"

namespace dorvik::host {

/// Why a stream ended by itself.
struct StreamEndNotice {
  /// A sentence for the viewer's user.
  std::string text;
  /// Whether the display stays in the list that the viewer is sent next.
  bool keep_display = false;
};

class StreamShared {
 public:
  StreamShared(std::uint32_t bit_rate, Reply<StreamEndNotice> end_notice)
      : queue(bit_rate), target_bit_rate(bit_rate), end_notice_(std::move(end_notice)) {}

  /// Only the first notice of a stream is sent.
  void send_stream_end(StreamEndNotice notice) {
    const std::lock_guard lock(end_notice_mutex_);
    end_notice_.send(std::move(notice));
  }

  VideoQueue queue;
  /// What the encoder should use, in bit/s.
  std::atomic<std::uint32_t> target_bit_rate;
  std::atomic<bool> stop = false;
  /// Taken by the capture thread, whose next picture is then a keyframe.
  std::atomic<bool> keyframe_request = false;
  /// The encoder cannot change its rate.
  std::atomic<bool> rate_fixed = false;
  std::atomic<bool> encoder_running = false;
  /// A keyframe sent less than this long ago answers a viewer's request for one.
  std::atomic<Duration> keyframe_answer_window = Duration{};

  /// Capture thread: a picture that is forced to be a keyframe, asked for or due, is on its way to
  /// the encoder; and then it is in the queue, or lost.
  void keyframe_encoding_started() { keyframes_encoding_.fetch_add(1, std::memory_order_release); }
  void keyframe_encoding_ended() { keyframes_encoding_.fetch_sub(1, std::memory_order_release); }

  /// Whether a forced keyframe is being converted or encoded. It counts as encoding until the
  /// queue has it, so that whoever finds none here and then asks the queue finds it there, or
  /// sent.
  bool keyframe_encoding() const { return keyframes_encoding_.load(std::memory_order_acquire) > 0; }

 private:
  /// More than one when the encoder takes a turn while it is still busy with the one before.
  std::atomic<int> keyframes_encoding_ = 0;
  std::mutex end_notice_mutex_;
  Reply<StreamEndNotice> end_notice_;
};

}  // namespace dorvik::host
