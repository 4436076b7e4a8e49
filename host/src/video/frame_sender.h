// Sends a stream's frames as datagrams. For the network thread.
//
// A fragment that the transport reports lost is sent again at once, ahead of newer fragments,
// while its frame is still of use to the viewer. A viewer learns that it has lost a frame from the
// next one; after the last frame before the screen goes still there is none, and a repeat lost
// last is never reported lost either, so what is missing of the frames kept is sent again then,
// the last one's however old it is.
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

#include "host/src/net/shared_connection.h"
#include "host/src/video/sent_frames.h"

namespace dorvik::host {

/// One round of a still screen's repair. Each fragment whose datagram is older than `from` is due.
struct RepairPass {
  std::optional<transport::DatagramNumber> from;
  bool done = false;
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
  std::optional<SentFrames::Break> take_break();

  /// When to call `repair`, unless a frame comes first. `kNever` once the frames kept have
  /// arrived. Losses reported meanwhile do not put it off.
  Instant next_repair() const;

  /// Sends again what the viewer has not acknowledged of the frames kept, as far as repeats may
  /// wait. Whatever has no room yet follows when the repeats before it have left: until then
  /// `repairing` is true.
  void repair();
  bool repairing() const { return pass_.has_value() && !pass_->done; }

  /// Whether repeats wait for room, lost ones or those of a repair.
  bool waits_for_room() const { return repairing() || !waiting_.empty(); }

  /// Notifies `wakeup` when there may be something to send again.
  void watch(const Wakeup& wakeup) const { connection_.transport().watch_losses(wakeup); }

  /// Notifies `wakeup` once, when a datagram has left or another change comes: while `repairing`,
  /// that may make room for the rest.
  void watch_room_once(const Wakeup& wakeup) const;
  void stop_watching_room() const { room_.withdraw(); }

 private:
  Duration round_trip() const;
  /// After the last frame, or the last pass, once the acknowledgements have had time to come.
  void schedule_repair(Instant now);
  void count_losses(Instant now);

  SharedConnection connection_;
  SentFrames sent_;
  /// Lost, and not looked at yet for lack of room.
  std::deque<transport::DatagramNumber> waiting_;
  Instant repair_due_ = kNever;
  std::optional<RepairPass> pass_;
  Wakeup room_;
  std::uint64_t resent_ = 0;
  std::uint64_t too_late_ = 0;
  Instant counted_since_ = Clock::now();
};

}  // namespace dorvik::host
