// Sends a stream's frames as datagrams. For the network thread.
//
// A fragment that the transport reports lost is sent again at once, ahead of newer fragments,
// while its frame is still of use to the viewer. A viewer learns that it has lost a frame from the
// next one; after the last frame before the screen goes still there is none, and a repeat lost
// last is never reported lost either, so while no frame comes the sender repairs: in rounds, it
// sends again what the viewer has not acknowledged of the frames kept, the last one's however old
// it is.
//
// Two bounds keep the transport's queue short, so that what waits there can still give way to a
// newer frame: new fragments wait while `kMostWaiting` bytes of datagrams wait to leave, repeats
// while `kMostRepeatsWaiting` bytes of repeats do. A new fragment also waits until it fits, which
// repeats never prevent for long: the transport keeps room for one after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "host/src/net/shared_connection.h"
#include "host/src/video/sent_frames.h"

namespace dorvik::host {

/// A still screen's repair waits for its next round: 100 ms and two round trips after the last
/// frame, or the last round, once the acknowledgements have had time to come; `kNever` without a
/// path.
struct RepairRoundDue {
  Instant at = kNever;
};
/// Or a round has run out of room for its repeats, and goes on as they leave. The copies numbered
/// from `from` on are its own.
struct RepairRoundUnderWay {
  std::optional<transport::DatagramNumber> from;
};

class FrameSender {
 public:
  /// No more than this waits in the transport before a new fragment joins it.
  static constexpr std::size_t kMostWaiting = 24'576;
  /// Nor more repeats than this, which go ahead of the new fragments and so hold them back.
  static constexpr std::size_t kMostRepeatsWaiting = 49'152;

  explicit FrameSender(SharedConnection connection) : connection_(std::move(connection)) {
    connection_.transport().watch(room_);
  }

  /// False for a frame that had to be skipped. Fails only when the connection can carry no more
  /// video. One that builds on a frame that the viewer has lost for good is cut short.
  Task<Result<bool>> send(ByteView frame, bool is_keyframe);

  /// Sends again the lost fragments that are still worth it, as far as repeats may wait.
  void resend_lost();

  /// Whether the viewer has lost a frame for good since the last call, so that nothing but a
  /// keyframe is of use to it. The frames kept, and the repeats that wait, are then forgotten.
  std::optional<PictureBreak> take_break();

  /// Notifies `wakeup` when there may be something to send again.
  void watch(const Wakeup& wakeup) const { connection_.transport().watch_losses(wakeup); }

  /// While the peer has said nothing for longer than even a keyframe is of use, new frames and
  /// repairs wait, since the link may have dropped out: what left now would be lost, and would
  /// fill the window that the keyframe after the silence needs. True while that lasts.
  bool holds_back() const;
  /// Waits for `wakeup`, which the end of the silence notifies, or for a while.
  Task<> wait_out_silence(const Wakeup& wakeup);

  /// While no frame waits: repairs what is due, then waits for `wakeup`, or for the next round of
  /// repair, or for room for the repeats that wait for it.
  Task<> rest(const Wakeup& wakeup);

 private:
  Duration round_trip() const;
  /// When `repair` has something to do; `kNever` once the frames kept have arrived.
  Instant repair_due() const;
  void repair();
  void schedule_round(Instant now);
  /// Notifies `wakeup` once, when a datagram has left or another change comes.
  void watch_room_once(const Wakeup& wakeup) const;
  void count_losses(Instant now);
  /// Once for each silence that has ended since the last look.
  void note_silence();

  SharedConnection connection_;
  SentFrames sent_;
  /// Lost, and not looked at yet for lack of room.
  std::deque<transport::DatagramNumber> lost_;
  /// The start of the last silence noted.
  std::optional<Instant> silence_noted_;
  std::variant<RepairRoundDue, RepairRoundUnderWay> repair_;
  Wakeup room_;
  std::uint64_t resent_ = 0;
  std::uint64_t too_late_ = 0;
  Instant counted_since_ = Clock::now();
};

}  // namespace dorvik::host
