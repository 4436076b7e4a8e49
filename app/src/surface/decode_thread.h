// The "decode" thread, which turns packets into pictures for the surface, and a source of packets
// that needs no host. Safe on any thread.
#pragma once

#include <atomic>
#include <memory>
#include <span>

#include "app/src/surface/video_packet.h"
#include "base/src/channel.h"
#include "viewer/src/session/types.h"

namespace dorvik::app {

class FrameSlot;

/// The thread ends when the senders are gone, or at its first picture after `clear_video`.
Sender<VideoPacket> start_decode_thread(std::shared_ptr<FrameSlot> slot);

/// The same, asking the session for a keyframe whenever it has had to drop all it had queued.
Sender<VideoPacket> start_session_decode_thread(std::shared_ptr<FrameSlot> slot,
                                                WeakSender<viewer::SessionCommand> commands);

/// How another thread steers `play_fixture`.
struct PlaybackControls {
  std::atomic<bool> keep_running = true;
  /// Changing it makes the next picture count as another display's first.
  std::atomic<std::uint64_t> display_choice = 0;
};

/// Sends the access units round and round, 60 a second. Blocks until `keep_running` is cleared.
void play_fixture(const Sender<VideoPacket>& packets, const PlaybackControls& controls,
                  std::span<const Bytes> units);

}  // namespace dorvik::app
