// Where a running session's events go: video straight to the decode thread, and the rest to the
// main loop. Used on the session's thread, which it never holds up.
#pragma once

#include <cstdint>

#include "app/src/events.h"
#include "app/src/surface/video_packet.h"

namespace dorvik::app {

class SessionRouter {
 public:
  SessionRouter(Sender<VideoPacket> packets, EventProxy proxy, SessionId session)
      : packets_(std::move(packets)), proxy_(std::move(proxy)), session_(session) {}

  void operator()(viewer::SessionEvent event);

 private:
  void send_to_decoder(viewer::event::VideoFrame frame);

  Sender<VideoPacket> packets_;
  EventProxy proxy_;
  SessionId session_;
  /// Both are reported ahead of the next other event, so that no flood of datagrams reaches the
  /// main loop.
  std::uint64_t pending_bytes_ = 0;
  std::uint64_t pending_losses_ = 0;
  std::uint64_t display_choices_ = 0;
};

}  // namespace dorvik::app
