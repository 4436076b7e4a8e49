// Translates a viewer's input into steps, and remembers what it pressed, so that every press gets
// exactly one release. It does no input or output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/clock.h"
#include "host/src/inject/input_item.h"
#include "host/src/inject_step.h"

namespace dorvik::host {

class InputTracker {
 public:
  InjectSteps translate_input(const Input& input, Instant now);

  /// The buttons in the order they went down, then the keys from the last to the first.
  InjectSteps release_all_input();

  /// When `release_held_modifiers` is due: a viewer that loses the focus in the middle of a
  /// shortcut never sends the releases, and a desktop may keep a release for itself. `kNever`
  /// while no modifier is held.
  Instant watchdog_deadline() const;
  /// Lets go of each modifier that nothing has said is still held for too long.
  InjectSteps release_held_modifiers(Instant now);

 private:
  using Usage = std::uint16_t;
  using Keys = std::vector<Scancode>;

  void move(float x, float y);
  void set_button(proto::MouseButton button, bool down);
  void scroll(const proto::Scroll& scroll);
  void draw(const proto::Pen& pen);
  void key_down(Usage usage, proto::Modifiers modifiers);
  void key_up(Usage usage);
  void type(std::string_view text);
  void strike(Keys chord);

  std::optional<Scancode> key_of(Usage usage) const;
  /// The keys of the modifier usages that the viewer holds.
  Keys held_modifiers() const;
  Keys requested_modifiers(proto::Modifiers modifiers) const;
  bool is_modifier_key(Scancode key) const;
  /// Notes which held modifiers the key's message says are still down.
  void confirm_modifiers(const proto::Key& key, Instant now);
  Instant confirmed_at(Usage modifier) const;
  void press_keys(const Keys& keys);
  void release_keys(const Keys& keys);

  /// Each in the order of pressing.
  std::vector<proto::MouseButton> held_buttons_;
  std::vector<Usage> held_usages_;
  Keys held_keys_;
  /// Pressed only because a key's message asked for them, and released with that key.
  Keys auto_modifiers_;
  float vertical_remainder_ = 0;
  float horizontal_remainder_ = 0;
  bool super_keys_ = false;
  /// When each modifier usage was last said to be down, by its press or by a key's modifiers.
  std::array<Instant, 8> modifiers_confirmed_{};
  /// The answer that the current call is building.
  InjectSteps steps_;
};

}  // namespace dorvik::host
