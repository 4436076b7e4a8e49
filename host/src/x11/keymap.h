// Which X keycode stands for a key or types a character. Characters that the layout lacks are lent
// the keycodes that it does not use. It does no input or output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/src/clock.h"
#include "host/src/inject_step.h"

namespace dorvik::host {

using Keycode = std::uint8_t;
using Keysym = std::uint32_t;

inline constexpr Keysym kNoSymbol = 0;

/// On a server that numbers its keys as Linux does, plus 8.
std::optional<Keycode> keycode_of(Scancode scancode);

Keysym keysym_of(char32_t code_point);

struct LayoutKey {
  Keycode keycode = 0;
  bool shifted = false;
};

/// A keycode without a meaning in the layout, and that no key sends.
struct SpareKey {
  /// A program looks a key up only when it gets to the event. Until this long after, the keycode
  /// must keep its meaning.
  static constexpr Duration kReadingTime = 100ms;

  Keycode keycode = 0;
  Keysym keysym = kNoSymbol;
  Instant free_from = Instant::min();
};

class Keymap {
 public:
  /// `keysyms` has `columns` entries for each keycode from `first_keycode` on.
  Keymap(Keycode first_keycode, std::size_t columns, std::span<const Keysym> keysyms);

  /// The lowest keycode that gives the keysym plainly or with Shift.
  std::optional<LayoutKey> find(Keysym keysym) const;

  /// The spare key that has this keysym, or else the one unused for longest. Null without any.
  SpareKey* spare_for(Keysym keysym);

  std::span<SpareKey> spares() { return spares_; }

 private:
  std::map<Keysym, LayoutKey> layout_;
  /// From the highest keycode down.
  std::vector<SpareKey> spares_;
};

}  // namespace dorvik::host
