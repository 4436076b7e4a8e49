// What an approved viewer may do, and how it loses that again.
#include <algorithm>
#include <utility>

#include "host/src/session/session.h"

namespace dorvik::host {

using namespace stage;

namespace {

/// A viewer that stays in the background for longer has to connect again.
constexpr auto kLongestPause = 60s;
constexpr auto kTakeoverGrace = 1s;

/// Brought `HostInfo`, and GUI keys that mean Super.
constexpr std::uint16_t kVersion14 = 14;

bool is_input(proto::MessageKind kind) {
  using enum proto::MessageKind;
  return kind == PointerMove || kind == PointerButton || kind == Scroll || kind == Key ||
         kind == Text || kind == Pen || kind == Action;
}

proto::Pong pong_for(const proto::Ping& ping) {
  return {ping.nonce, ping.sent_micros, now_unix_micros()};
}

VideoStream* stream_of(Admitted& admitted) {
  auto* active = std::get_if<Active>(&admitted.view);
  return active && active->stream ? &*active->stream : nullptr;
}

}  // namespace

ViewerSession::Next ViewerSession::after_hello(const std::string& name) {
  auto control = hub_->take_control(peer_.node(), name);
  if (!control) {
    log_.info("no longer approved, closing", field("name", name));
    return Ended{};
  }
  control->takeover_notice().watch(wakeup_);

  const proto::DisplayList list{control->list_displays()};
  log_.info("sending displays", field("count", list.displays.size()));
  if (!send(list)) return Ended{};
  if (version_ >= kVersion14 && !send(hub_->profile().info)) return Ended{};
  return Admitted{.control = std::move(*control)};
}

ViewerSession::Next ViewerSession::on_message(Admitted& admitted, const proto::Message& message,
                                              Instant now) {
  if (const auto* ping = std::get_if<proto::Ping>(&message)) return reply(pong_for(*ping));
  if (const auto* pair = std::get_if<proto::Pair>(&message)) {
    return on_invite_token_again(*pair, now);
  }
  // This host cannot name its layout, and says so with an empty id.
  if (std::holds_alternative<proto::KeyboardLayout>(message)) return reply(proto::KeyboardLayout{});

  if (std::holds_alternative<Active>(admitted.view)) {
    on_active_message(admitted, message, now);
  } else if (std::holds_alternative<proto::Resume>(message)) {
    resume(admitted);
  }
  return kStay;
}

void ViewerSession::on_active_message(Admitted& admitted, const proto::Message& message,
                                      Instant now) {
  const proto::MessageKind kind = kind_of(message);
  if (is_input(kind)) {
    log_.debug("input", field("kind", kind));
    admitted.control.forward_input(Input{message, version_ >= kVersion14});
  } else if (const auto* select = std::get_if<proto::SelectDisplay>(&message)) {
    log_.debug("display selected", field("id", select->id));
    handle_select_display(admitted, select->id);
  } else if (kind == proto::MessageKind::RequestKeyframe) {
    if (const VideoStream* stream = stream_of(admitted)) stream->request_keyframe();
  } else if (kind == proto::MessageKind::Pause) {
    pause(admitted, now);
  }
}

void ViewerSession::pause(Admitted& admitted, Instant now) {
  admitted.view = Paused{now + kLongestPause};
  admitted.control.forward_input(ReleaseAll{});
  admitted.control.publish_status(/*paused=*/true);
  log_.info("paused");
}

void ViewerSession::resume(Admitted& admitted) {
  admitted.view = Active{};
  admitted.control.publish_status(/*paused=*/false);
  const auto display = admitted.display;
  log_.info("resumed", field("display", display ? std::to_string(*display) : "none"));
  if (display) handle_select_display(admitted, *display);
}

void ViewerSession::handle_select_display(Admitted& admitted, std::uint32_t id) {
  admitted.display = id;
  std::optional<VideoStream>& stream = std::get<Active>(admitted.view).stream;
  if (stream && stream->display_id() == id) {
    stream->request_keyframe();
    return;
  }
  stream.reset();

  const auto displays = admitted.control.list_displays();
  const auto display = std::ranges::find(displays, id, &proto::DisplayInfo::id);
  if (display == displays.end()) {
    log_.info("no such display to stream", field("id", id));
    return;
  }
  stream = peer_.start_video(*display, admitted.control.capture_runner());
  stream->end_notice().watch(wakeup_);
}

ViewerSession::Next ViewerSession::watch(Admitted& admitted, Instant now) {
  if (auto ended = close_if_forgotten_or_expired(now)) return ended;

  if (const auto by = admitted.control.takeover_notice().try_receive()) {
    log_.info("control taken over", field("by", *by));
    // The screen is the new controller's: this viewer sees no more of it.
    admitted.view = Active{};
    if (!send(proto::ControlTakenOver{*by})) return Ended{};
    return Closing{now + kTakeoverGrace};
  }
  if (VideoStream* stream = stream_of(admitted)) {
    if (const auto notice = stream->end_notice().try_receive()) {
      return on_stream_end(admitted, *notice);
    }
  }
  return kStay;
}

ViewerSession::Next ViewerSession::on_stream_end(Admitted& admitted,
                                                 const StreamEndNotice& notice) {
  const std::uint32_t failed = stream_of(admitted)->display_id();
  admitted.view = Active{};
  if (!send(proto::Notice{notice.text})) return Ended{};

  proto::DisplayList list{admitted.control.list_displays()};
  if (!notice.keep_display) {
    std::erase_if(list.displays, [failed](const auto& display) { return display.id == failed; });
  }
  return reply(list);
}

ViewerSession::Next ViewerSession::on_message(Closing&, const proto::Message& message) {
  if (const auto* ping = std::get_if<proto::Ping>(&message)) return reply(pong_for(*ping));
  return kStay;
}

ViewerSession::Next ViewerSession::close_if_forgotten_or_expired(Instant now) {
  if (!hub_->is_device_approved(peer_.node())) {
    log_.info("device forgotten, closing");
    return Ended{};
  }
  if (now >= deadline()) {
    log_.info("pause expired, or replaced or refused session, closing");
    return Ended{};
  }
  return kStay;
}

}  // namespace dorvik::host
