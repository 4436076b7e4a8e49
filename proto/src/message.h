// The messages that host and viewer exchange. docs/protocol.md gives their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/format.h"

namespace dorvik::proto {

/// The application protocol that both ends name in the QUIC handshake.
inline constexpr std::string_view kAlpn = "dorvik/0";
inline constexpr std::uint16_t kProtocolVersion = 14;

using DeviceId = ByteArray<16>;
using Nonce = ByteArray<32>;
using Commitment = ByteArray<32>;

enum class MessageKind : std::uint8_t {
  Hello = 0x01,
  DisplayList = 0x02,
  SelectDisplay = 0x03,
  Ping = 0x04,
  Pong = 0x05,
  Notice = 0x06,
  Pair = 0x07,
  Paired = 0x08,
  HostInfo = 0x09,
  Wallpaper = 0x0A,
  ControlTakenOver = 0x0D,
  PairRequest = 0x0E,
  PairNonce = 0x0F,
  VideoFrame = 0x10,
  RequestKeyframe = 0x11,
  Pause = 0x12,
  Resume = 0x13,
  AudioFrame = 0x14,
  AudioRoute = 0x15,
  PointerMove = 0x20,
  PointerButton = 0x21,
  Scroll = 0x22,
  Key = 0x23,
  Text = 0x24,
  Pen = 0x25,
  Action = 0x26,
  KeyboardLayout = 0x27,
};

/// The kind's name; empty for a code that is not assigned.
std::string_view to_text(MessageKind kind);

enum class Role : std::uint8_t { Host, Client };
enum class VideoCodec : std::uint8_t { H264, Hevc };
enum class AudioCodec : std::uint8_t { Opus, AacEld };
enum class AudioRouteTarget : std::uint8_t { IPad, Mac, Both };
enum class MouseButton : std::uint8_t { Left, Right, Middle };
enum class ScrollPhase : std::uint8_t { None, Began, Changed, Ended, Cancelled };
enum class MomentumPhase : std::uint8_t { None, Began, Changed, Ended };
enum class PenPhase : std::uint8_t { Began, Moved, Ended, Hover };
enum class HostOs : std::uint8_t { MacOs, Windows };
enum class SpecialKey : std::uint8_t {
  MissionControl,
  AppExpose,
  ShowDesktop,
  Launchpad,
  NotificationCenter,
  SpaceLeft,
  SpaceRight,
  AppSwitcher,
  Spotlight,
  PreviousDisplay,
  NextDisplay,
};

struct Modifiers {
  enum Bit : std::uint8_t { Shift = 1, Control = 2, Option = 4, Command = 8, CapsLock = 16 };
  std::uint8_t bits = 0;
  bool has(Bit bit) const { return (bits & bit) != 0; }
  bool operator==(const Modifiers&) const = default;
};

struct DisplayInfo {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  float scale = 0;
  bool is_main = false;
  bool operator==(const DisplayInfo&) const = default;
};

struct VideoFrameHeader {
  std::uint32_t display_id = 0;
  std::uint32_t sequence = 0;
  std::uint64_t pts_micros = 0;
  bool is_keyframe = false;
  VideoCodec codec{};
  bool operator==(const VideoFrameHeader&) const = default;
};

struct AudioFrameHeader {
  std::uint32_t sequence = 0;
  std::uint64_t pts_micros = 0;
  AudioCodec codec{};
  bool operator==(const AudioFrameHeader&) const = default;
};

/// The previous audio packet, sent again inside the next one.
struct RedundantAudio {
  std::uint64_t pts_micros = 0;
  Bytes data;
  bool operator==(const RedundantAudio&) const = default;
};

struct Hello {
  static constexpr auto kKind = MessageKind::Hello;
  DeviceId device_id{};
  std::string name;
  std::uint16_t protocol_version = 0;
  Role role{};
  bool operator==(const Hello&) const = default;
};

struct DisplayList {
  static constexpr auto kKind = MessageKind::DisplayList;
  std::vector<DisplayInfo> displays;
  bool operator==(const DisplayList&) const = default;
};

struct SelectDisplay {
  static constexpr auto kKind = MessageKind::SelectDisplay;
  std::uint32_t id = 0;
  bool operator==(const SelectDisplay&) const = default;
};

struct Ping {
  static constexpr auto kKind = MessageKind::Ping;
  std::uint64_t nonce = 0;
  std::uint64_t sent_micros = 0;
  bool operator==(const Ping&) const = default;
};

struct Pong {
  static constexpr auto kKind = MessageKind::Pong;
  std::uint64_t nonce = 0;
  std::uint64_t sent_micros = 0;
  std::uint64_t reply_micros = 0;
  bool operator==(const Pong&) const = default;
};

struct Notice {
  static constexpr auto kKind = MessageKind::Notice;
  std::string text;
  bool operator==(const Notice&) const = default;
};

/// Presents the token of a pairing invite.
struct Pair {
  static constexpr auto kKind = MessageKind::Pair;
  std::string secret;
  std::string node_id;
  bool operator==(const Pair&) const = default;
};

struct Paired {
  static constexpr auto kKind = MessageKind::Paired;
  std::string ticket;
  bool operator==(const Paired&) const = default;
};

struct HostInfo {
  static constexpr auto kKind = MessageKind::HostInfo;
  std::string model_identifier;
  std::string model_name;
  std::uint16_t os_major = 0;
  std::uint16_t os_minor = 0;
  std::uint16_t os_patch = 0;
  bool shares_wallpaper = false;
  /// Hosts before protocol version 14 send none.
  std::optional<HostOs> os;
  bool operator==(const HostInfo&) const = default;
};

struct Wallpaper {
  static constexpr auto kKind = MessageKind::Wallpaper;
  std::uint32_t display_id = 0;
  std::uint32_t revision = 0;
  std::uint8_t format = 0;
  Bytes data;
  bool operator==(const Wallpaper&) const = default;
};

struct ControlTakenOver {
  static constexpr auto kKind = MessageKind::ControlTakenOver;
  std::string by;
  bool operator==(const ControlTakenOver&) const = default;
};

/// Asks to pair by code.
struct PairRequest {
  static constexpr auto kKind = MessageKind::PairRequest;
  Commitment commitment{};
  bool operator==(const PairRequest&) const = default;
};

struct PairNonce {
  static constexpr auto kKind = MessageKind::PairNonce;
  Nonce nonce{};
  bool operator==(const PairNonce&) const = default;
};

struct VideoFrame {
  static constexpr auto kKind = MessageKind::VideoFrame;
  VideoFrameHeader header{};
  Bytes data;
  bool operator==(const VideoFrame&) const = default;
};

struct RequestKeyframe {
  static constexpr auto kKind = MessageKind::RequestKeyframe;
  bool operator==(const RequestKeyframe&) const = default;
};

struct Pause {
  static constexpr auto kKind = MessageKind::Pause;
  bool operator==(const Pause&) const = default;
};

struct Resume {
  static constexpr auto kKind = MessageKind::Resume;
  bool operator==(const Resume&) const = default;
};

struct AudioFrame {
  static constexpr auto kKind = MessageKind::AudioFrame;
  AudioFrameHeader header{};
  std::optional<RedundantAudio> previous;
  Bytes data;
  bool operator==(const AudioFrame&) const = default;
};

struct AudioRoute {
  static constexpr auto kKind = MessageKind::AudioRoute;
  AudioRouteTarget route{};
  bool operator==(const AudioRoute&) const = default;
};

struct PointerMove {
  static constexpr auto kKind = MessageKind::PointerMove;
  float x = 0;
  float y = 0;
  bool operator==(const PointerMove&) const = default;
};

struct PointerButton {
  static constexpr auto kKind = MessageKind::PointerButton;
  MouseButton button{};
  bool is_down = false;
  bool operator==(const PointerButton&) const = default;
};

struct ScrollEvent {
  static constexpr auto kKind = MessageKind::Scroll;
  float dx = 0;
  float dy = 0;
  ScrollPhase phase{};
  MomentumPhase momentum_phase{};
  bool operator==(const ScrollEvent&) const = default;
};
using Scroll = ScrollEvent;

struct Key {
  static constexpr auto kKind = MessageKind::Key;
  /// A USB HID keyboard usage.
  std::uint16_t code = 0;
  bool is_down = false;
  Modifiers modifiers{};
  bool operator==(const Key&) const = default;
};

struct Text {
  static constexpr auto kKind = MessageKind::Text;
  std::string text;
  bool operator==(const Text&) const = default;
};

struct PenSample {
  static constexpr auto kKind = MessageKind::Pen;
  float x = 0;
  float y = 0;
  float pressure = 0;
  float altitude = 0;
  float azimuth = 0;
  PenPhase phase{};
  bool operator==(const PenSample&) const = default;
};
using Pen = PenSample;

struct Action {
  static constexpr auto kKind = MessageKind::Action;
  SpecialKey key{};
  bool operator==(const Action&) const = default;
};

struct KeyboardLayout {
  static constexpr auto kKind = MessageKind::KeyboardLayout;
  std::string id;
  bool operator==(const KeyboardLayout&) const = default;
};

using Message =
    std::variant<Hello, DisplayList, SelectDisplay, Ping, Pong, Notice, Pair, Paired, HostInfo,
                 Wallpaper, ControlTakenOver, PairRequest, PairNonce, VideoFrame, RequestKeyframe,
                 Pause, Resume, AudioFrame, AudioRoute, PointerMove, PointerButton, Scroll, Key,
                 Text, Pen, Action, KeyboardLayout>;

MessageKind kind_of(const Message& message);

}  // namespace dorvik::proto
