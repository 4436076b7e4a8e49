// Sends a stream's frames as datagrams. For the network thread.
//
// A fragment that the transport reports lost is sent again at once, ahead of newer fragments,
// while its frame is still of use to the viewer. A viewer learns that it has lost a frame from the
// next one; after the last frame before the screen goes still there is none, and a repeat lost
// last is never reported lost either, so what is missing of the frames kept is sent again then,
// the last one's however old it is.
#pragma once

#include <cstdint>
#include <deque>

#include "host/src/net/shared_connection.h"
#include "host/src/video/sent_frames.h"

namespace dorvik::host {

class FrameSender {
 public:
  explicit FrameSender(SharedConnection connection) : connection_(std::move(connection)) {}

  /// False for a frame that had to be skipped. Fails only when the connection can carry no more
  /// video.
  Task<Result<bool>> send(ByteView frame, bool is_keyframe);

  /// Sends again the lost fragments that are still worth it, as far as there is room.
  void resend_lost();

  /// Whether a fragment of a keyframe was reported lost since the last call.
  bool take_keyframe_loss() { return sent_.take_keyframe_loss(); }

  /// When to call `repair`, unless a frame comes first. `kNever` once the frames kept have arrived.
  Instant next_repair() const;

  /// Sends fragments of the frames kept again that the viewer has not acknowledged.
  void repair();

  /// Notifies `wakeup` when there may be something to send again.
  void watch(const Wakeup& wakeup) const { connection_.transport().watch_losses(wakeup); }

 private:
  /// The free bytes that the transport's buffer must have before it is given another fragment.
  std::size_t least_space() const;
  Duration round_trip() const;
  void count_losses(Instant now);

  SharedConnection connection_;
  SentFrames sent_;
  /// Lost, worth sending again, but there was no room yet.
  std::deque<transport::DatagramNumber> waiting_;
  std::uint64_t resent_ = 0;
  std::uint64_t too_late_ = 0;
  Instant counted_since_ = Clock::now();
};

}  // namespace dorvik::host
