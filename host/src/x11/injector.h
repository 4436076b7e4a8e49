// Applies input steps to the X server through XTEST. For the input thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "host/src/inject_step.h"
#include "host/src/x11/display.h"
#include "host/src/x11/keymap.h"

namespace dorvik::host {

class Injector {
 public:
  Injector(Injector&&) noexcept = default;
  /// Gives the spare keycodes back, and waits until the server has applied everything.
  ~Injector();

  /// Waits until the instant, or gives up early, with false, when the text is no longer wanted.
  using RestUntil = std::function<bool(Instant)>;

  /// Fails only when the connection has. Text that needs more spare keycodes than there are rests
  /// for them; when `rest` gives up, the steps that are left are dropped.
  Result<> apply_injection(std::span<const InjectStep> steps, const RestUntil& rest);

 private:
  friend Result<Injector> open_injector();
  Injector(XDisplay display, PixelSize screen, Keymap keymap)
      : display_(std::move(display)), screen_(screen), keymap_(std::move(keymap)) {}

  void follow_screen_size();
  /// False when the text was given up.
  bool apply(const InjectStep& step, const RestUntil& rest);
  void send_fake_input(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0,
                       std::int16_t y = 0);
  void set_button(std::uint8_t button, bool pressed);
  void set_key(Keycode keycode, bool pressed);
  void turn_wheel(std::int32_t& accumulator, std::int32_t units, std::uint8_t positive_button,
                  std::uint8_t negative_button);
  bool type(Keysym keysym, const RestUntil& rest);
  void strike(LayoutKey key);
  void remap(SpareKey& spare, Keysym keysym);

  XDisplay display_;
  PixelSize screen_;
  Keymap keymap_;
  /// Wheel travel short of a notch.
  std::int32_t vertical_units_ = 0;
  std::int32_t horizontal_units_ = 0;
};

/// Opens a connection of its own and reads the keyboard layout, once.
Result<Injector> open_injector();

}  // namespace dorvik::host
