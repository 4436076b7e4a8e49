#include "proto/src/message.h"

namespace dorvik::proto {

std::string_view to_text(MessageKind kind) {
  // clang-format off
  switch (kind) {
    case MessageKind::Hello: return "Hello";
    case MessageKind::DisplayList: return "DisplayList";
    case MessageKind::SelectDisplay: return "SelectDisplay";
    case MessageKind::Ping: return "Ping";
    case MessageKind::Pong: return "Pong";
    case MessageKind::Notice: return "Notice";
    case MessageKind::Pair: return "Pair";
    case MessageKind::Paired: return "Paired";
    case MessageKind::HostInfo: return "HostInfo";
    case MessageKind::Wallpaper: return "Wallpaper";
    case MessageKind::ControlTakenOver: return "ControlTakenOver";
    case MessageKind::PairRequest: return "PairRequest";
    case MessageKind::PairNonce: return "PairNonce";
    case MessageKind::VideoFrame: return "VideoFrame";
    case MessageKind::RequestKeyframe: return "RequestKeyframe";
    case MessageKind::Pause: return "Pause";
    case MessageKind::Resume: return "Resume";
    case MessageKind::AudioFrame: return "AudioFrame";
    case MessageKind::AudioRoute: return "AudioRoute";
    case MessageKind::PointerMove: return "PointerMove";
    case MessageKind::PointerButton: return "PointerButton";
    case MessageKind::Scroll: return "Scroll";
    case MessageKind::Key: return "Key";
    case MessageKind::Text: return "Text";
    case MessageKind::Pen: return "Pen";
    case MessageKind::Action: return "Action";
    case MessageKind::KeyboardLayout: return "KeyboardLayout";
  }
  // clang-format on
  return {};
}

MessageKind kind_of(const Message& message) {
  return std::visit([](const auto& alternative) { return alternative.kKind; }, message);
}

}  // namespace dorvik::proto
