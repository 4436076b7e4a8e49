// Where a converted picture waits for the encoding thread: the capture thread puts turns in, the
// encoding thread takes them and gives their frames back. Both threads call it; it locks itself.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "base/src/clock.h"
#include "base/src/result.h"
#include "host/src/capture_linux/pacer.h"

namespace dorvik::host {

class Handover {
 public:
  /// One being converted, one waiting and one being encoded.
  static constexpr std::size_t kFrames = 3;

  struct Turn {
    EncodeTurn turn;
    /// The wall clock's time for the picture.
    std::uint64_t pts_micros = 0;
    /// Which of the frames holds it.
    std::size_t frame = 0;
  };

  /// Capture thread: a frame that is neither waiting nor being encoded.
  std::size_t free_frame() const;

  /// Capture thread: waits at most `most` until no turn waits and the encoder is due to be done
  /// within `preparing`, the time that grabbing and converting take. A picture is then grabbed as
  /// late as it can be and still be ready when the encoder is, and none is converted in vain. True
  /// when that time has come.
  bool wait_for_room(Duration preparing, Duration most);

  /// Capture thread: once `wait_for_room` has said so. No turn waits then, and only this thread
  /// adds one.
  void put(Turn turn);

  /// Capture thread: when each picture that came out as a keyframe was grabbed, since the last
  /// call.
  std::vector<Instant> take_keyframes();

  /// Capture thread: why the encoding thread stopped, once it has failed.
  std::optional<Error> failure() const;

  /// Capture thread: the encoding thread's `take` returns nothing from now on.
  void close();

  /// Encoding thread: waits for the next turn.
  std::optional<Turn> take();

  /// Encoding thread: the frame of the turn that `take` gave is free again.
  void finish(const Turn& turn, bool came_as_keyframe);

  /// Encoding thread: it stops, and tells why.
  void fail(Error error);

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_ready_;
  std::condition_variable room_;
  std::optional<Turn> waiting_;
  std::optional<std::size_t> encoding_;
  /// When the encoder started on the picture it holds, and how long pictures lately took it.
  std::optional<Instant> encode_start_;
  Duration encode_time_{};
  std::vector<Instant> keyframes_;
  std::optional<Error> failure_;
  bool closed_ = false;
};

}  // namespace dorvik::host
