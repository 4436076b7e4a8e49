#include "host/src/x11/injector.h"

#include <algorithm>
#include <thread>

#include <xcb/xtest.h>

#include "base/src/overloaded.h"

namespace dorvik::host {
namespace {

constexpr Keycode kShiftKeycode = 50;

enum XButton : std::uint8_t {
  kLeftButton = 1,
  kMiddleButton,
  kRightButton,
  kWheelUp,
  kWheelDown,
  kWheelLeft,
  kWheelRight,
};

XButton x_button(proto::MouseButton button) {
  if (button == proto::MouseButton::Left) return kLeftButton;
  return button == proto::MouseButton::Right ? kRightButton : kMiddleButton;
}

std::int16_t to_pixel(std::uint16_t position, std::uint32_t extent) {
  return static_cast<std::int16_t>(position * (extent - 1) / step::Move::kFarEdge);
}

Result<Keymap> read_keymap(const XDisplay& display) {
  const xcb_setup_t& setup = *xcb_get_setup(display.connection());
  const auto mapping =
      display.reply(xcb_get_keyboard_mapping_reply,
                    xcb_get_keyboard_mapping(display.connection(), setup.min_keycode,
                                             setup.max_keycode - setup.min_keycode + 1));
  if (!mapping) return fail(mapping);
  const std::span keysyms(xcb_get_keyboard_mapping_keysyms(mapping->get()),
                          xcb_get_keyboard_mapping_keysyms_length(mapping->get()));
  return Keymap(setup.min_keycode, (*mapping)->keysyms_per_keycode, keysyms);
}

}  // namespace

Result<Injector> open_injector() {
  auto display = connect_display();
  if (!display) return fail(display);
  const auto xtest = display->find_extension(xcb_test_id);
  if (!xtest) return fail(xtest);
  if (*xtest == nullptr) return fail("the X server has no XTEST extension");
  const auto version =
      display->reply(xcb_test_get_version_reply, xcb_test_get_version(display->connection(), 2, 2));
  if (!version) return fail(version);

  display->watch_size();
  const auto screen = display->current_size();
  if (!screen) return fail(screen);

  auto keymap = read_keymap(*display);
  if (!keymap) return fail(keymap);
  if (keymap->spares().empty()) {
    kX11Log.warn("no spare keycode: characters outside the layout can't be typed");
  }
  return Injector(std::move(*display), *screen, std::move(*keymap));
}

Injector::~Injector() {
  if (display_.connection() == nullptr) return;
  const auto spares = keymap_.spares();
  if (const auto last = std::ranges::max_element(spares, {}, &SpareKey::free_from);
      last != spares.end() && last->free_from > Clock::now()) {
    xcb_flush(display_.connection());
    std::this_thread::sleep_until(last->free_from);
  }
  for (SpareKey& spare : spares) remap(spare, kNoSymbol);
  // The server drops what it has not read of a client that hangs up: here, the last releases.
  display_.sync();
}

Result<> Injector::apply_injection(std::span<const InjectStep> steps, const RestUntil& rest) {
  follow_screen_size();
  for (const InjectStep& step : steps) {
    if (auto connected = display_.status(); !connected) return connected;
    if (!apply(step, rest)) break;
  }
  return display_.flush();
}

void Injector::follow_screen_size() {
  bool resized = false;
  // The rest are errors for single events and news of our own remapping.
  while (const XEvent event = display_.next_event()) {
    if (event_code(event) == XCB_CONFIGURE_NOTIFY) resized = true;
  }
  if (resized) screen_ = display_.current_size().value_or(screen_);
}

bool Injector::apply(const InjectStep& step, const RestUntil& rest) {
  bool wanted = true;
  match(
      step,
      [&](step::Move move) {
        send_fake_input(XCB_MOTION_NOTIFY, 0, to_pixel(move.x, screen_.width),
                        to_pixel(move.y, screen_.height));
      },
      [&](step::Button button) { set_button(x_button(button.button), button.pressed); },
      [&](step::WheelVertical wheel) {
        turn_wheel(vertical_units_, wheel.units, kWheelUp, kWheelDown);
      },
      [&](step::WheelHorizontal wheel) {
        turn_wheel(horizontal_units_, wheel.units, kWheelRight, kWheelLeft);
      },
      [&](step::Key key) {
        if (const auto code = keycode_of(key.scancode)) set_key(*code, key.pressed);
      },
      [&](step::TextUnit text) { wanted = type(keysym_of(text.code_point), rest); });
  return wanted;
}

void Injector::send_fake_input(std::uint8_t type, std::uint8_t detail, std::int16_t x,
                               std::int16_t y) {
  const xcb_window_t root = type == XCB_MOTION_NOTIFY ? display_.root() : XCB_NONE;
  xcb_test_fake_input(display_.connection(), type, detail, XCB_CURRENT_TIME, root, x, y, 0);
}

void Injector::set_button(std::uint8_t button, bool pressed) {
  send_fake_input(pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button);
}

void Injector::set_key(Keycode keycode, bool pressed) {
  send_fake_input(pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode);
}

void Injector::turn_wheel(std::int32_t& accumulator, std::int32_t units,
                          std::uint8_t positive_button, std::uint8_t negative_button) {
  const auto [notches, rest] = std::div(accumulator + units, step::kWheelUnitsPerNotch);
  accumulator = rest;
  const std::uint8_t button = notches > 0 ? positive_button : negative_button;
  for (int notch = 0; notch < std::abs(notches); ++notch) {
    set_button(button, true);
    set_button(button, false);
  }
}

bool Injector::type(Keysym keysym, const RestUntil& rest) {
  if (const auto key = keymap_.find(keysym)) {
    strike(*key);
    return true;
  }
  SpareKey* spare = keymap_.spare_for(keysym);
  if (spare == nullptr) return true;
  if (spare->keysym != keysym && spare->free_from > Clock::now()) {
    xcb_flush(display_.connection());
    if (!rest(spare->free_from)) return false;
  }
  remap(*spare, keysym);
  strike({.keycode = spare->keycode});
  // Programs can begin to read the key only when the server has sent it.
  display_.sync();
  spare->free_from = Clock::now() + SpareKey::kReadingTime;
  return true;
}

void Injector::strike(LayoutKey key) {
  if (key.shifted) set_key(kShiftKeycode, true);
  set_key(key.keycode, true);
  set_key(key.keycode, false);
  if (key.shifted) set_key(kShiftKeycode, false);
}

/// Only once the keycode has rested.
void Injector::remap(SpareKey& spare, Keysym keysym) {
  if (spare.keysym == keysym) return;
  // A letter alone would be taken for a pair of lower and upper case, and Ñ be typed as ñ.
  const Keysym columns[] = {keysym, keysym};
  xcb_change_keyboard_mapping(display_.connection(), 1, spare.keycode, std::size(columns), columns);
  spare.keysym = keysym;
}

}  // namespace dorvik::host
