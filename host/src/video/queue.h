// The frames that wait for the network. When it falls behind, frames are dropped instead of
// delayed, and the picture is mended with a keyframe. It also tells how long frames wait before
// they are sent, and whether a keyframe is on its way. Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "base/src/bytes.h"
#include "base/src/clock.h"
#include "base/src/wakeup.h"

namespace dorvik::host {

struct QueuedFrame {
  Bytes bytes;
  bool is_keyframe = false;
  Instant queued;
};

class VideoQueue {
 public:
  explicit VideoQueue(std::uint32_t bit_rate) { set_budget(bit_rate); }

  /// Lets 150 ms of video at this rate wait, and one frame more.
  void set_budget(std::uint32_t bit_rate);

  /// Over the budget a keyframe replaces all that waits. Any other frame is then dropped, and so
  /// are those after it up to the next keyframe, since they build on it. The keyframes that wait
  /// do not count against the frames behind them: those are needed all the same, and dropping
  /// them would only call for another keyframe.
  void push(Bytes frame, bool is_keyframe, Instant now);

  /// The oldest frame. It counts as being sent until `sent`.
  std::optional<QueuedFrame> pop();

  /// The frame taken last has been handed to the transport.
  void sent(Instant now);

  /// Counts the frame taken last, which could not be sent, as dropped.
  void skip();

  /// Once frames were dropped and there is room again, a keyframe is due: this says so once, with
  /// the number of frames dropped since it last did.
  std::optional<std::uint64_t> take_catch_up();

  /// The number of frames dropped since the last call.
  std::uint64_t take_drop_count();

  /// The longest that a frame has waited to be sent since the last call, counting the one being
  /// sent and the oldest still waiting.
  Duration take_longest_wait(Instant now);

  /// Whether a frame waits while another is being sent: the next picture had better wait too.
  bool backlogged();

  /// The viewer has lost a frame for good, so the frames that wait, which build on it, are of no
  /// use to it, nor those that follow up to the next keyframe: drops them, without counting them
  /// against the rate. True when a keyframe waits already; otherwise one is due.
  bool drop_until_keyframe();

  /// A fragment of the keyframe sent last was lost for good: it may not answer a request after
  /// all.
  void keyframe_damaged();

  /// Whether a keyframe waits or is being sent, or its last fragment left less than `recently` ago
  /// and none of its fragments is known to be lost.
  bool keyframe_under_way(Instant now, Duration recently);

  /// Notifies `wakeup` of every frame that is queued later.
  void watch(const Wakeup& wakeup);

 private:
  /// What becomes of a frame that is not a keyframe. Each keyframe sets it back to `Normal`.
  enum class Flow {
    /// It is queued, unless those that wait exceed the budget: then `Dropping` begins.
    Normal,
    /// It is dropped, and counted against the rate, until there is room again for a keyframe. A
    /// frame that could not be sent starts it too.
    Dropping,
    /// There is room, and a keyframe has been asked for: until it comes, still dropped and counted.
    KeyframeRequested,
    /// The viewer has lost a frame that it would build on: dropped, without counting.
    Resyncing,
  };

  /// Whether a frame that is not a keyframe joins the queue.
  bool admits_frame();
  bool over_budget() const { return queued_bytes_ > budget_; }
  void count_drops(std::uint64_t count);

  std::mutex mutex_;
  std::deque<QueuedFrame> frames_;
  std::size_t queued_bytes_ = 0;
  std::size_t keyframe_bytes_ = 0;
  std::size_t budget_ = 0;
  std::uint64_t dropped_since_catch_up_ = 0;
  std::uint64_t dropped_since_tick_ = 0;
  Flow flow_ = Flow::Normal;
  /// The frame taken last, until it is sent.
  std::optional<QueuedFrame> sending_;
  std::optional<Instant> last_keyframe_sent_;
  bool last_keyframe_damaged_ = false;
  Duration longest_wait_{};
  Watchers watchers_;
};

}  // namespace dorvik::host
