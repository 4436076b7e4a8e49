// What goes into a session with a host, what comes out of it, and why it can end. All of it owns
// its data and moves between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/clock.h"
#include "proto/src/message.h"

namespace dorvik::viewer {

namespace command {

/// Passes a message to the host as it is.
struct Send {
  proto::Message message;
};

struct SelectDisplay {
  std::uint32_t id = 0;
};

struct RequestKeyframe {
  /// When the need arose: a keyframe that has arrived since then meets it.
  Instant needed_at;
};

/// The user has seen the same six digits on both screens.
struct ConfirmPairCode {};

}  // namespace command

/// All but the confirmation are dropped until the host has let this viewer in.
using SessionCommand = std::variant<command::Send, command::SelectDisplay, command::RequestKeyframe,
                                    command::ConfirmPairCode>;

namespace event {

/// A HostInfo or a Wallpaper, unchanged.
struct Message {
  proto::Message message;
  bool operator==(const Message&) const = default;
};

struct Connected {
  std::string host_name;
  bool operator==(const Connected&) const = default;
};

/// The six digits to show. The session acts on nothing more until `ConfirmPairCode`.
struct PairCode {
  std::string code;
  bool operator==(const PairCode&) const = default;
};

struct Paired {
  std::string name;
  /// As the host wrote it. It has been checked to name the host that was dialled.
  std::string ticket;
  bool operator==(const Paired&) const = default;
};

/// Every video frame after this event is of display `id`, and the first is a keyframe.
struct DisplayChosen {
  std::vector<proto::DisplayInfo> displays;
  std::uint32_t id = 0;
  bool operator==(const DisplayChosen&) const = default;
};

/// Comes just before the `Message` with the HostInfo that names it.
struct HostOs {
  proto::HostOs os{};
  bool operator==(const HostOs&) const = default;
};

struct VideoFrame {
  /// The time of capture on this computer's wall clock; unknown until a ping has been answered.
  std::optional<std::uint64_t> local_time_micros;
  /// One H.264 access unit.
  Bytes data;
  bool operator==(const VideoFrame&) const = default;
};

struct FramesLost {
  std::uint64_t count = 0;
  bool operator==(const FramesLost&) const = default;
};

struct Rtt {
  std::uint64_t micros = 0;
  bool operator==(const Rtt&) const = default;
};

struct Notice {
  std::string text;
  bool operator==(const Notice&) const = default;
};

}  // namespace event

using SessionEvent = std::variant<event::Message, event::Connected, event::PairCode, event::Paired,
                                  event::DisplayChosen, event::HostOs, event::VideoFrame,
                                  event::FramesLost, event::Rtt, event::Notice>;

namespace error {

struct Unreachable {
  std::string detail;
};

struct WrongHost {};

struct Version {
  std::uint16_t host_version = 0;
};

struct Closed {
  /// Whether the host had let this viewer in.
  bool ended = false;
};

struct TakenOver {
  std::string by;
};

struct NoAnswer {};

struct Unreadable {
  std::string detail;
};

using SessionError =
    std::variant<Unreachable, WrongHost, Version, Closed, TakenOver, NoAnswer, Unreadable>;

/// The sentence that the user reads.
std::string to_text(const SessionError& error);

}  // namespace error

using error::SessionError;

}  // namespace dorvik::viewer
