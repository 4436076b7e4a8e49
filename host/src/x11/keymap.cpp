#include "host/src/x11/keymap.h"

#include <algorithm>
#include <bitset>
#include <utility>

namespace dorvik::host {
namespace {

constexpr std::pair<Scancode, Keycode> kScatteredKeycodes[] = {
    {0x59, 125},   {0x70, 101},   {0x73, 97},    {0x76, 202},   {0x79, 100},   {0x7B, 102},
    {0x7D, 132},   {0x7E, 129},   {0xF1, 131},   {0xF2, 130},   {0xE01C, 104}, {0xE01D, 105},
    {0xE020, 121}, {0xE02E, 122}, {0xE030, 123}, {0xE035, 106}, {0xE037, 107}, {0xE038, 108},
    {0xE047, 110}, {0xE048, 111}, {0xE049, 112}, {0xE04B, 113}, {0xE04D, 114}, {0xE04F, 115},
    {0xE050, 116}, {0xE051, 117}, {0xE052, 118}, {0xE053, 119}, {0xE05B, 133}, {0xE05C, 134},
    {0xE05D, 135}};

/// A key must type what the layout gives it, or nothing, so these keycodes are never lent.
std::bitset<256> keycodes_of_keys() {
  constexpr Scancode kExtended = 0xE000;
  std::bitset<256> keycodes;
  for (Scancode code = 0; code <= 0xFF; ++code) {
    for (const Scancode scancode : {code, static_cast<Scancode>(kExtended | code)}) {
      if (const auto keycode = keycode_of(scancode)) keycodes.set(*keycode);
    }
  }
  return keycodes;
}

}  // namespace

std::optional<Keycode> keycode_of(Scancode scancode) {
  if (scancode >= 0x01 && scancode <= 0x58) return scancode + 8;   // The original PC keyboard.
  if (scancode >= 0x64 && scancode <= 0x6E) return scancode + 91;  // F13 to F23.
  for (const auto& [listed, keycode] : kScatteredKeycodes) {
    if (listed == scancode) return keycode;
  }
  return std::nullopt;
}

Keysym keysym_of(char32_t code_point) {
  constexpr Keysym kUnicodeKeysyms = 0x01000000;
  const bool is_latin1 =
      (code_point >= 0x20 && code_point <= 0x7E) || (code_point >= 0xA0 && code_point <= 0xFF);
  return is_latin1 ? code_point : kUnicodeKeysyms + code_point;
}

Keymap::Keymap(Keycode first_keycode, std::size_t columns, std::span<const Keysym> keysyms) {
  const auto keys = keycodes_of_keys();
  for (Keycode keycode = first_keycode; columns > 0 && keysyms.size() >= columns; ++keycode) {
    const auto row = keysyms.first(columns);
    keysyms = keysyms.subspan(columns);
    if (std::ranges::all_of(row, [](Keysym keysym) { return keysym == kNoSymbol; })) {
      if (!keys[keycode]) spares_.insert(spares_.begin(), {.keycode = keycode});
      continue;
    }
    layout_.emplace(row[0], LayoutKey{keycode, false});
    if (columns > 1) layout_.emplace(row[1], LayoutKey{keycode, true});
  }
}

std::optional<LayoutKey> Keymap::find(Keysym keysym) const {
  const auto found = layout_.find(keysym);
  if (found == layout_.end()) return std::nullopt;
  return found->second;
}

SpareKey* Keymap::spare_for(Keysym keysym) {
  auto spare = std::ranges::find(spares_, keysym, &SpareKey::keysym);
  if (spare == spares_.end()) spare = std::ranges::min_element(spares_, {}, &SpareKey::free_from);
  return spare == spares_.end() ? nullptr : &*spare;
}

}  // namespace dorvik::host
