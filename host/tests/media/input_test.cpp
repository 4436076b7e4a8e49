// The input thread against real X servers, judged by what a client's window receives.
#include <bit>
#include <random>

#include "base/src/text.h"
#include "base/tests/support/xvfb.h"
#include "host/src/inject/input_thread.h"
#include "host/src/x11/display.h"
#include "host/src/x11/keymap.h"

namespace dorvik::host {
namespace {

using namespace proto;
using test::must;
using test::Xvfb;

/// Covers the screen, so that all input comes to it.
class Window {
 public:
  Window() {
    xcb_connection_t* connection = display_.connection();
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION;
    xcb_create_window(connection, 0, window, display_.root(), 0, 0, display_.size().width,
                      display_.size().height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0,
                      XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection, window);
    const std::uint32_t no_repeats = XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(connection, XCB_KB_AUTO_REPEAT_MODE, &no_repeats);
    display_.sync();
  }

  /// Expects these events next: keys as "+38" and "-38", buttons as "+b1", motion as "(3,4)".
  void expect(std::string_view events) {
    std::vector<std::string> words;
    while (words.size() < split(events, ' ').size()) words.push_back(describe(next_event()));
    EXPECT_EQ(fmt::format("{}", fmt::join(words, " ")), events);
  }

  xcb_key_press_event_t next_press() {
    while (true) {
      if (const auto event = next_event(); event.response_type == XCB_KEY_PRESS) return event;
    }
  }

  /// Reads key presses as toolkits do: by the mapping that holds when it gets to them.
  std::string read_text(std::size_t characters) {
    std::u32string text;
    while (text.size() < characters) {
      const auto press = next_press();
      const Keysym keysym = keysyms_of(press.detail)[press.state & XCB_MOD_MASK_SHIFT];
      const bool is_function_key = keysym >> 8 == 0xFF;
      if (!is_function_key) text += keysym & 0xFFFFFF;
    }
    return encode_utf8(text);
  }

  /// Of the key presses that have come so far.
  std::size_t count_presses() {
    display_.sync();
    std::size_t presses = 0;
    while (const XEvent event = display_.next_event())
      presses += event_code(event) == XCB_KEY_PRESS;
    return presses;
  }

  std::vector<Keysym> keysyms_of(Keycode first, std::uint8_t count = 1) const {
    const auto mapping =
        must(display_.reply(xcb_get_keyboard_mapping_reply,
                            xcb_get_keyboard_mapping(display_.connection(), first, count)));
    const Keysym* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    return {keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get())};
  }

  std::size_t spare_keycodes() const {
    constexpr std::uint8_t kKeycodes = 248;
    const auto keysyms = keysyms_of(8, kKeycodes);
    return Keymap(8, keysyms.size() / kKeycodes, keysyms).spares().size();
  }

  int keys_and_buttons_down() const {
    xcb_connection_t* connection = display_.connection();
    const auto pointer = must(
        display_.reply(xcb_query_pointer_reply, xcb_query_pointer(connection, display_.root())));
    const auto keyboard =
        must(display_.reply(xcb_query_keymap_reply, xcb_query_keymap(connection)));
    int down = std::popcount(unsigned{pointer->mask} / XCB_BUTTON_MASK_1 % 32);
    for (const std::uint8_t keys : keyboard->keys) down += std::popcount(keys);
    return down;
  }

  /// Key, button and motion events have one layout.
  xcb_key_press_event_t next_event() {
    XEvent event;
    const auto is_input = [&] {
      do event = display_.next_event();
      while (event && event_code(event) == XCB_MAPPING_NOTIFY);
      return event != nullptr;
    };
    if (!test::eventually(is_input)) throw std::runtime_error("no input came");
    return reinterpret_cast<xcb_key_press_event_t&>(*event);
  }

 private:
  static std::string describe(const xcb_key_press_event_t& event) {
    const int type = event.response_type;
    if (type == XCB_MOTION_NOTIFY) return fmt::format("({},{})", event.root_x, event.root_y);
    return fmt::format("{}{}{}", type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS ? "+" : "-",
                       type >= XCB_BUTTON_PRESS ? "b" : "", event.detail);
  }

  XDisplay display_ = must(connect_display());
};

class Injection : public testing::Test {
 protected:
  void send(const std::vector<Message>& messages, bool v14 = true) {
    for (const Message& message : messages) sink(Input{message, v14});
  }

  const test::LogCapture log;
  Xvfb xvfb{"1920x1080x24"};
  Window window;
  InputThread thread = start_input_thread();
  InputSink sink = thread.input_sink();
};

TEST_F(Injection, MovesClicksAndScrolls) {
  send({PointerMove{1, 0}, PointerMove{0.5, 1}});
  window.expect("(1919,0) (959,1079)");
  send({PointerButton{MouseButton::Left, true}, PointerButton{MouseButton::Right, true},
        PointerButton{MouseButton::Middle, true}, PointerButton{MouseButton::Right, false}});
  window.expect("+b1 +b3 +b2 -b3");

  send({Scroll{.dy = 100}, Scroll{.dy = 25}, Scroll{.dy = -64.5}, Scroll{.dx = 120}});
  window.expect("+b4 -b4 +b4 -b4 +b6 -b6 +b6 -b6");
  send({Scroll{.dy = -0.5}, Scroll{.dx = -60}});
  window.expect("+b5 -b5 +b7 -b7");
}

TEST_F(Injection, FollowsTheScreensSize) {
  send({PointerMove{0, 0}});
  window.expect("(0,0)");
  xvfb.resize(1280, 720);
  send({PointerMove{0.5, 0.5}});
  window.expect("(639,359)");
  xvfb.resize(1920, 1080);
  send({PointerMove{1, 1}});
  window.expect("(1919,1079)");
}

TEST_F(Injection, KeysArriveAsTheKeysTheyAre) {
  // The first keysyms of the US layout, by usage.
  std::vector<std::pair<std::uint16_t, Keysym>> keys = {
      {0x28, 0xFF0D}, {0x29, 0xFF1B}, {0x2A, 0xFF08}, {0x2B, 0xFF09}, {0x46, 0xFF61},
      {0x49, 0xFF63}, {0x4A, 0xFF50}, {0x4B, 0xFF55}, {0x4C, 0xFFFF}, {0x4D, 0xFF57},
      {0x4E, 0xFF56}, {0x4F, 0xFF53}, {0x50, 0xFF51}, {0x51, 0xFF54}, {0x52, 0xFF52},
      {0x54, 0xFFAF}, {0x58, 0xFF8D}, {0x59, 0xFF9C}, {0x63, 0xFF9F}, {0x65, 0xFF67},
      {0x67, 0xFFBD}, {0x90, 0xFF31}, {0xE3, 0xFFEB}, {0xE4, 0xFFE4}, {0xE6, 0xFFEA}};
  const auto add_run = [&](std::uint16_t usage, std::string_view characters) {
    for (const char character : characters) keys.emplace_back(usage++, character);
  };
  add_run(0x04, "abcdefghijklmnopqrstuvwxyz1234567890");
  add_run(0x2C, " -=[]\\\\;'`,./");
  for (int f = 0; f < 12; ++f) keys.emplace_back(0x3A + f, 0xFFBE + f);

  for (const auto& [usage, keysym] : keys) {
    send({Key{usage, true}, Key{usage, false}});
    EXPECT_EQ(window.keysyms_of(window.next_press().detail)[0], keysym) << usage;
  }
  send({Key{0xE3, true}}, /*v14=*/false);
  EXPECT_EQ(window.next_press().detail, 37) << "an older viewer's GUI key is Control";
}

TEST_F(Injection, TextArrivesAsSentAndLeavesTheLayoutAsItWas) {
  const std::size_t spares = window.spare_keycodes();
  send({Text{"A"}});
  window.expect("+50 +38 -38 -50");

  const std::string text = "Ñandú, ñ & Éß: 日本語 Жж 😀 日本!";
  send({Key{0xE1, true}, Text{text}});
  EXPECT_EQ(window.read_text(decode_utf8(text).size()), text);

  EXPECT_LT(window.spare_keycodes(), spares);
  thread.stop_input_thread();
  EXPECT_EQ(window.spare_keycodes(), spares);
}

TEST_F(Injection, ASpareKeycodeRestsBeforeItMeansAnotherCharacter) {
  const std::size_t spares = window.spare_keycodes();
  std::u32string text;
  while (text.size() < 3 * spares) text += U'一' + text.size();
  send({Text{encode_utf8(text)}});

  std::map<Keycode, xcb_timestamp_t> last_press;
  for (std::size_t typed = 0; typed < text.size(); ++typed) {
    const auto press = window.next_press();
    if (last_press.contains(press.detail)) {
      // The server's clock is coarse.
      EXPECT_GE(press.time - last_press[press.detail], 90) << typed;
    }
    last_press[press.detail] = press.time;
  }
  EXPECT_EQ(last_press.size(), spares);
}

TEST_F(Injection, TextLendsNoKeycodeThatAKeySends) {
  const auto before = window.keysyms_of(8, 248);
  const std::size_t columns = before.size() / 248;
  const auto row = [&](const std::vector<Keysym>& keysyms, Keycode keycode) {
    return std::vector(keysyms.begin() + (keycode - 8) * columns,
                       keysyms.begin() + (keycode - 7) * columns);
  };
  std::u32string text;
  while (text.size() < 3 * window.spare_keycodes()) text += U'丁' + text.size();
  send({Text{encode_utf8(text)}});
  EXPECT_EQ(window.read_text(text.size()), encode_utf8(text));

  // Ro, Yen and F24 have keycodes that the US layout leaves without keysyms.
  for (const std::uint16_t usage : {0x87, 0x89, 0x73}) {
    send({Key{usage, true}, Key{usage, false}});
    const Keycode keycode = window.next_press().detail;
    EXPECT_EQ(window.keysyms_of(keycode), row(before, keycode)) << usage;
  }
  const auto after = window.keysyms_of(8, 248);
  for (Scancode scancode = 0; scancode < 0xE100; ++scancode) {
    if (const auto keycode = keycode_of(scancode)) {
      EXPECT_EQ(row(after, *keycode), row(before, *keycode)) << int{*keycode};
    }
  }
}

/// Long enough to take seconds to type.
std::string characters_outside_the_layout(std::size_t spares) {
  std::u32string text;
  while (text.size() < 50 * spares) text += U'丁' + text.size();
  return encode_utf8(text);
}

TEST_F(Injection, AReleaseDropsTheRestOfTheText) {
  const std::string text = characters_outside_the_layout(window.spare_keycodes());
  send({Text{text}, Text{text}});
  sink(ReleaseAll{});
  send({Key{0x28, true}, Key{0x28, false}, PointerMove{0, 0}});

  std::size_t typed = 0;
  for (; window.next_press().detail != 36; ++typed) continue;
  EXPECT_LT(typed, decode_utf8(text).size() / 2);
  window.expect("-36 (0,0)");
}

TEST_F(Injection, StoppingDropsTheRestOfTheText) {
  const std::string text = characters_outside_the_layout(window.spare_keycodes());
  send({Text{text}, Key{0x04, true}, Text{text}});
  thread.stop_input_thread();
  EXPECT_EQ(window.keys_and_buttons_down(), 0);
  EXPECT_LT(window.count_presses(), decode_utf8(text).size() / 2);
}

TEST_F(Injection, NoInputLeavesAnythingDownAfterReleaseAll) {
  std::mt19937 random(4);
  const auto pick = [&]<typename T>(std::initializer_list<T> choices) {
    return choices.begin()[random() % choices.size()];
  };
  const auto any_message = [&]() -> Message {
    const bool down = random() % 3 != 0;
    const float place = pick({0.25F, -1e30F, NAN, INFINITY});
    const Modifiers modifiers{static_cast<std::uint8_t>(random())};
    return pick.operator()<Message>(
        {Key{static_cast<std::uint16_t>(random() % 0x100), down, modifiers},
         Key{static_cast<std::uint16_t>(0xE0 + random() % 8), down, modifiers},
         PointerButton{static_cast<MouseButton>(random() % 3), down},
         Pen{.x = place, .phase = static_cast<PenPhase>(random() % 4)}, Scroll{place, place},
         Action{static_cast<SpecialKey>(random() % 11)},
         Text{pick({"A\t", "é\r", "😀~", "\x01\xED\xA0\x80"})}});
  };

  for (int round = 0; round < 30; ++round) {
    for (int count = 0; count < 40; ++count) sink(Input{any_message(), random() % 4 != 0});
    sink(ReleaseAll{});
    send({PointerMove{0, 0}, PointerMove{1, 1}});
    while (window.next_event().root_y != 1079) continue;
    ASSERT_EQ(window.keys_and_buttons_down(), 0) << round;
    send({PointerMove{0, 0}});
  }
}

TEST_F(Injection, StoppingAppliesWhatWasSentAndLetsGo) {
  send({Key{0x04, true, {Modifiers::Control}}, PointerButton{MouseButton::Left, true}});
  thread.stop_input_thread();
  send({Key{0x05, true}});
  EXPECT_EQ(window.keys_and_buttons_down(), 0);
  window.expect("+37 +38 +b1 -b1 -38 -37");
}

TEST_F(Injection, AForgottenModifierIsLetGo) {
  send({Key{0xE0, true}});
  window.expect("+37 -37");
  EXPECT_TRUE(log.contains("modifiers held too long, releasing"));
}

TEST_F(Injection, WarnsOnceWhenTheServerGoes) {
  send({Text{"ñ"}});
  EXPECT_EQ(window.read_text(1), "ñ");
  xvfb.kill();
  send({PointerMove{}, Text{"日本語"}, Key{0x04, true}});
  thread.stop_input_thread();
  EXPECT_THAT(log.text(),
              testing::MatchesRegex("[^\n]*XTest refused input: no connection to the X server\n"));
}

TEST(InputThread, DropsInputWithoutXTestOrWithoutAServer) {
  Xvfb xvfb("640x480x24", {"-extension", "XTEST"});
  const auto expect_only_error = [](const std::string& reason) {
    const test::LogCapture log;
    start_input_thread().input_sink()(Input{Key{0x04, true}});
    EXPECT_THAT(
        log.text(),
        testing::MatchesRegex("[^\n]*XTest unavailable, input will be dropped: " + reason + "\n"));
  };
  expect_only_error("the X server has no XTEST extension");
  xvfb.kill();
  expect_only_error("no connection to the X server");
}

}  // namespace
}  // namespace dorvik::host
