#include "proto/src/debug_text.h"

#include "base/src/text.h"

namespace dorvik::proto {
namespace {

/// A value in its debug form. The constructors say how each type is written.
struct Shown {
  std::string text;

  Shown(std::integral auto value) : text(fmt::to_string(value)) {}
  Shown(float value) : text(fmt::to_string(value)) {
    if (text.find_first_not_of("-0123456789") == text.npos) text += ".0";
  }
  Shown(std::string_view value) : text(fmt::format("{:?}", value)) {}
  Shown(const std::string& value) : Shown(std::string_view(value)) {}

  template <typename T>
  Shown(const std::optional<T>& value)
      : text(value ? "Some(" + Shown(*value).text + ")" : "None") {}

  template <std::ranges::range List>
  Shown(const List& list) {
    for (const auto& item : list) text += (text.empty() ? "" : ", ") + Shown(item).text;
    text = "[" + text + "]";
  }

  template <typename T>
    requires(std::is_enum_v<T> || (std::is_aggregate_v<T> && !std::ranges::range<T>))
  Shown(const T& value);
};

std::string record(std::string_view name,
                   std::initializer_list<std::pair<std::string_view, Shown>> fields) {
  std::string inside;
  for (const auto& [field, value] : fields) {
    inside += fmt::format("{}{}: {}", inside.empty() ? "" : ", ", field, value.text);
  }
  return fmt::format("{} {{ {} }}", name, inside);
}

std::string wrapped(std::string_view name, const Shown& value) {
  return fmt::format("{}({})", name, value.text);
}

/// `names` are in the order of the enumeration, between spaces.
std::string name_of(auto value, std::string_view names) {
  return std::string(split(names, ' ').at(std::to_underlying(value)));
}

std::string show(Role v) { return name_of(v, "Host Client"); }
std::string show(HostOs v) { return name_of(v, "MacOs Windows"); }
std::string show(VideoCodec v) { return name_of(v, "H264 Hevc"); }
std::string show(AudioCodec v) { return name_of(v, "Opus AacEld"); }
std::string show(AudioRouteTarget v) { return name_of(v, "IPad Mac Both"); }
std::string show(MouseButton v) { return name_of(v, "Left Right Middle"); }
std::string show(ScrollPhase v) { return name_of(v, "None Began Changed Ended Cancelled"); }
std::string show(MomentumPhase v) { return name_of(v, "None Began Changed Ended"); }
std::string show(PenPhase v) { return name_of(v, "Began Moved Ended Hover"); }
std::string show(SpecialKey v) {
  return name_of(v,
                 "MissionControl AppExpose ShowDesktop Launchpad NotificationCenter SpaceLeft "
                 "SpaceRight AppSwitcher Spotlight PreviousDisplay NextDisplay");
}

std::string show(Modifiers v) { return wrapped("Modifiers", v.bits); }

std::string show(const DisplayInfo& v) {
  return record("DisplayInfo", {{"id", v.id},
                                {"name", v.name},
                                {"pixel_width", v.pixel_width},
                                {"pixel_height", v.pixel_height},
                                {"scale", v.scale},
                                {"is_main", v.is_main}});
}

std::string show(const VideoFrameHeader& v) {
  return record("VideoFrameHeader", {{"display_id", v.display_id},
                                     {"sequence", v.sequence},
                                     {"pts_micros", v.pts_micros},
                                     {"is_keyframe", v.is_keyframe},
                                     {"codec", v.codec}});
}

std::string show(const AudioFrameHeader& v) {
  return record("AudioFrameHeader",
                {{"sequence", v.sequence}, {"pts_micros", v.pts_micros}, {"codec", v.codec}});
}

std::string show(const RedundantAudio& v) {
  return record("RedundantAudio", {{"pts_micros", v.pts_micros}, {"data", v.data}});
}

std::string show(const Hello& m) {
  return record("Hello", {{"device_id", m.device_id},
                          {"name", m.name},
                          {"protocol_version", m.protocol_version},
                          {"role", m.role}});
}

std::string show(const Ping& m) {
  return record("Ping", {{"nonce", m.nonce}, {"sent_micros", m.sent_micros}});
}

std::string show(const Pong& m) {
  return record(
      "Pong",
      {{"nonce", m.nonce}, {"sent_micros", m.sent_micros}, {"reply_micros", m.reply_micros}});
}

std::string show(const Pair& m) {
  return record("Pair", {{"secret", m.secret}, {"node_id", m.node_id}});
}

std::string show(const HostInfo& m) {
  return "HostInfo(" +
         record("HostInfo", {{"model_identifier", m.model_identifier},
                             {"model_name", m.model_name},
                             {"os_major", m.os_major},
                             {"os_minor", m.os_minor},
                             {"os_patch", m.os_patch},
                             {"shares_wallpaper", m.shares_wallpaper},
                             {"os", m.os}}) +
         ")";
}

std::string show(const Wallpaper& m) {
  return record("Wallpaper", {{"display_id", m.display_id},
                              {"revision", m.revision},
                              {"format", m.format},
                              {"data", m.data}});
}

std::string show(const VideoFrame& m) {
  return record("VideoFrame", {{"header", m.header}, {"data", m.data}});
}

std::string show(const AudioFrame& m) {
  return record("AudioFrame", {{"header", m.header}, {"data", m.data}, {"previous", m.previous}});
}

std::string show(const PointerButton& m) {
  return record("PointerButton", {{"button", m.button}, {"is_down", m.is_down}});
}

std::string show(const Scroll& m) {
  return "Scroll(" +
         record("ScrollEvent", {{"dx", m.dx},
                                {"dy", m.dy},
                                {"phase", m.phase},
                                {"momentum_phase", m.momentum_phase}}) +
         ")";
}

std::string show(const Key& m) {
  return record("Key", {{"code", m.code}, {"is_down", m.is_down}, {"modifiers", m.modifiers}});
}

std::string show(const Pen& m) {
  return "Pen(" +
         record("PenSample", {{"x", m.x},
                              {"y", m.y},
                              {"pressure", m.pressure},
                              {"altitude", m.altitude},
                              {"azimuth", m.azimuth},
                              {"phase", m.phase}}) +
         ")";
}

std::string show(const DisplayList& m) { return wrapped("DisplayList", m.displays); }
std::string show(const SelectDisplay& m) { return record("SelectDisplay", {{"id", m.id}}); }
std::string show(const Notice& m) { return wrapped("Notice", m.text); }
std::string show(const Paired& m) { return record("Paired", {{"ticket", m.ticket}}); }
std::string show(const ControlTakenOver& m) { return record("ControlTakenOver", {{"by", m.by}}); }
std::string show(const PairRequest& m) {
  return record("PairRequest", {{"commitment", m.commitment}});
}
std::string show(const PairNonce& m) { return record("PairNonce", {{"nonce", m.nonce}}); }
std::string show(RequestKeyframe) { return "RequestKeyframe"; }
std::string show(Pause) { return "Pause"; }
std::string show(Resume) { return "Resume"; }
std::string show(const AudioRoute& m) { return wrapped("AudioRoute", m.route); }
std::string show(const PointerMove& m) { return record("PointerMove", {{"x", m.x}, {"y", m.y}}); }
std::string show(const Text& m) { return wrapped("Text", m.text); }
std::string show(const Action& m) { return wrapped("Action", m.key); }
std::string show(const KeyboardLayout& m) { return record("KeyboardLayout", {{"id", m.id}}); }

template <typename T>
  requires(std::is_enum_v<T> || (std::is_aggregate_v<T> && !std::ranges::range<T>))
Shown::Shown(const T& value) : text(show(value)) {}

}  // namespace

std::string debug_text(const Message& message) {
  return std::visit([](const auto& kind) { return show(kind); }, message);
}

std::string debug_text(const std::vector<DisplayInfo>& displays) { return Shown(displays).text; }

std::string debug_text(HostOs os) { return show(os); }

std::string debug_text(const CodecError& error) {
  const auto& [kind, value, field] = error;
  switch (kind) {
    case CodecError::UnknownType:
      return wrapped("UnknownType", value);
    case CodecError::Truncated:
      return "Truncated";
    case CodecError::PayloadTooLarge:
      return wrapped("PayloadTooLarge", value);
    case CodecError::TrailingBytes:
      return wrapped("TrailingBytes", value);
    case CodecError::InvalidValue:
      return record("InvalidValue", {{"field", field}, {"raw", value}});
    case CodecError::InvalidFloat:
      return record("InvalidFloat", {{"field", field}});
    case CodecError::InvalidUtf8:
      return "InvalidUtf8";
    case CodecError::StringTooLong:
      return wrapped("StringTooLong", value);
    case CodecError::TooManyElements:
      return wrapped("TooManyElements", value);
    case CodecError::InvalidLength:
      return record("InvalidLength", {{"field", field}, {"length", value}});
  }
  std::unreachable();
}

}  // namespace dorvik::proto
