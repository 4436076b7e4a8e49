// Input in terms that are neither the viewer's nor the X server's.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "proto/src/message.h"

namespace dorvik::host {

/// A PC key by its make code in scan code set 1, with its prefix: 0x1D is the left Control key,
/// 0xE01D the right one.
using Scancode = std::uint16_t;

namespace step {

/// From 0 at the screen's left or top edge to `kFarEdge`.
struct Move {
  static constexpr std::uint16_t kFarEdge = 65535;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool operator==(const Move&) const = default;
};

struct Button {
  proto::MouseButton button{};
  bool pressed = false;
  bool operator==(const Button&) const = default;
};

inline constexpr std::int32_t kWheelUnitsPerNotch = 120;

/// Positive is up.
struct WheelVertical {
  std::int32_t units = 0;
  bool operator==(const WheelVertical&) const = default;
};

/// Positive is right.
struct WheelHorizontal {
  std::int32_t units = 0;
  bool operator==(const WheelHorizontal&) const = default;
};

struct Key {
  Scancode scancode = 0;
  bool pressed = false;
  bool operator==(const Key&) const = default;
};

/// One whole character, typed by pressing and releasing whatever key gives it.
struct TextUnit {
  char32_t code_point = 0;
  bool operator==(const TextUnit&) const = default;
};

}  // namespace step

using InjectStep = std::variant<step::Move, step::Button, step::WheelVertical,
                                step::WheelHorizontal, step::Key, step::TextUnit>;
using InjectSteps = std::vector<InjectStep>;

}  // namespace dorvik::host
