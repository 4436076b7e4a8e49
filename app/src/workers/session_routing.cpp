#include "app/src/workers/session_routing.h"

#include <utility>

namespace dorvik::app {

void SessionRouter::operator()(viewer::SessionEvent event) {
  if (auto* frame = std::get_if<viewer::event::VideoFrame>(&event)) {
    send_to_decoder(std::move(*frame));
    return;
  }
  if (const auto* lost = std::get_if<viewer::event::FramesLost>(&event)) {
    pending_losses_ += lost->count;
    return;
  }
  if (std::holds_alternative<viewer::event::DisplayChosen>(event)) ++display_choices_;
  if (const auto bytes = std::exchange(pending_bytes_, 0)) {
    proxy_.send(event::BytesReceived{session_, bytes});
  }
  if (const auto losses = std::exchange(pending_losses_, 0)) {
    proxy_.send(event::Session{session_, viewer::event::FramesLost{losses}});
  }
  proxy_.send(event::Session{session_, std::move(event)});
}

void SessionRouter::send_to_decoder(viewer::event::VideoFrame frame) {
  pending_bytes_ += frame.data.size();
  packets_.send({.bytes = std::move(frame.data),
                 .frame_time_us = frame.local_time_micros.value_or(now_unix_micros()),
                 .sent_at = Clock::now(),
                 .display_choice = display_choices_});
}

}  // namespace dorvik::app
