#include "host/src/inject/tracker.h"

#include <limits>

#include "base/src/overloaded.h"
#include "base/src/text.h"
#include "base/tests/support/support.h"
#include "host/src/inject/scancodes.h"
#include "host/src/x11/keymap.h"

namespace dorvik::host {
namespace {

using namespace proto;
using enum Modifiers::Bit;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
enum Usage : std::uint16_t { kA = 0x04, kB, kControl = 0xE0, kShift, kAlt, kGui, kRightGui = 0xE7 };

Key down(std::uint16_t usage, int modifiers = 0) {
  return {usage, true, {static_cast<std::uint8_t>(modifiers)}};
}
Key up(std::uint16_t usage) { return {usage, false}; }

/// Keys as "+1D" and "-1D", buttons as "+b0", characters between quotes.
std::string describe(const InjectSteps& steps) {
  const auto sign = [](bool pressed) { return pressed ? '+' : '-'; };
  std::vector<std::string> words;
  for (const InjectStep& step : steps) {
    words.push_back(match(
        step, [](step::Move move) { return fmt::format("({},{})", move.x, move.y); },
        [&](step::Button b) { return fmt::format("{}b{}", sign(b.pressed), int(b.button)); },
        [](step::WheelVertical wheel) { return fmt::format("v{}", wheel.units); },
        [](step::WheelHorizontal wheel) { return fmt::format("h{}", wheel.units); },
        [&](step::Key key) { return fmt::format("{}{:02X}", sign(key.pressed), key.scancode); },
        [](step::TextUnit text) { return "'" + encode_utf8({&text.code_point, 1}) + "'"; }));
  }
  return fmt::format("{}", fmt::join(words, " "));
}

class Translation : public testing::Test {
 protected:
  /// Each message must give the steps beside it.
  void play(const std::vector<std::pair<Message, std::string>>& script, bool v14 = true) {
    int line = 0;
    for (const auto& [message, steps] : script) {
      EXPECT_EQ(describe(tracker.translate_input({message, v14}, now)), steps) << "line " << ++line;
    }
  }

  InputTracker tracker;
  Instant now;
};

TEST_F(Translation, PointerAndPen) {
  play({{PointerMove{0.5, 1.5}, "(32768,65535)"},
        {PointerMove{-0.2, 0}, "(0,0)"},
        {PointerMove{kNan, 0}, ""},
        {PointerButton{MouseButton::Right, false}, ""},
        {PointerButton{MouseButton::Right, true}, "+b1"},
        {PointerButton{MouseButton::Right, true}, ""},
        {PointerButton{MouseButton::Right, false}, "-b1"},
        {Pen{.x = 1, .phase = PenPhase::Ended}, "(65535,0)"},
        {Pen{.y = kNan, .phase = PenPhase::Began}, "+b0"},
        {Pen{.phase = PenPhase::Hover}, "(0,0)"},
        {Pen{.y = 1, .phase = PenPhase::Ended}, "(0,65535) -b0"},
        {KeyboardLayout{"de"}, ""}});
}

TEST_F(Translation, ScrollingKeepsFractionsWithinAGesture) {
  play({{Scroll{.dy = 0.3}, ""},
        {Scroll{.dx = kNan, .dy = 5}, ""},
        {Scroll{.dy = 0.3}, "v1"},
        {Scroll{.dy = 0.45, .phase = ScrollPhase::Began}, ""},
        {Scroll{.dx = 3, .dy = std::numeric_limits<float>::max()}, "v1200 h-6"},
        {Scroll{.dx = -1000, .dy = -0.7}, "v-1 h1200"}});
}

TEST_F(Translation, ModifiersThatAKeyAsksForSurroundIt) {
  play({{down(kA, Shift | Control | Option | Command | CapsLock), "+2A +1D +38 +E05B +1E"},
        {down(kA), ""},
        {up(kA), "-1E -2A -1D -38 -E05B"},
        {up(kA), ""},
        // One that the viewer holds stays down, also if it goes down only after the key.
        {down(kShift), "+2A"},
        {down(kA, Shift | Control), "+1D +1E"},
        {down(kControl), ""},
        {up(kA), "-1E"},
        {up(kShift), "-2A"},
        {up(kControl), "-1D"}});
}

TEST_F(Translation, AKeyWithTwoHoldersWaitsForBoth) {
  play({{down(0x31), "+2B"}, {down(0x32), ""}, {up(0x31), ""}, {up(0x32), "-2B"}});
  play({{down(0x48, Shift), ""}, {up(0x48), ""}});
  play({{down(kRightGui), "+E05C"}, {up(kRightGui), "-E05C"}});
  play({{down(kGui), "+1D"},
        {down(kControl), ""},
        {up(kGui), ""},
        {up(kControl), "-1D"},
        {down(kA, Control | Command), "+1D +1E"},
        {up(kA), "-1E -1D"}},
       /*v14=*/false);
}

TEST_F(Translation, TextIsTypedWithoutTheHeldModifiers) {
  play({{down(kGui), "+E05B"},
        {down(kA, Shift), "+2A +1E"},
        {Text{"a\r\n\t😀"}, "-E05B -2A 'a' +1C -1C +0F -0F '😀'"},
        {Text{"\r\r\n\n"}, "+1C -1C +1C -1C +1C -1C"},
        {down(kB), "+E05B +30"},
        {Text{""}, "-E05B"}});
}

TEST_F(Translation, AnActionLeavesHeldKeysAlone) {
  play({{Action{SpecialKey::SpaceLeft}, "+1D +E05B +E04B -E04B -E05B -1D"},
        {Action{SpecialKey::NextDisplay}, ""},
        {down(kControl), "+1D"},
        {Action{SpecialKey::SpaceRight}, "+E05B +E04D -E04D -E05B"}});
}

TEST_F(Translation, ReleasingAllForgetsEverything) {
  play({{PointerButton{MouseButton::Right, true}, "+b1"},
        {PointerButton{MouseButton::Left, true}, "+b0"},
        {down(kControl), "+1D"},
        {down(kA), "+1E"},
        {Scroll{.dy = 0.3}, ""}});
  EXPECT_EQ(describe(tracker.release_all_input()), "-b1 -b0 -1E -1D");
  EXPECT_EQ(tracker.watchdog_deadline(), kNever);
  play({{Scroll{.dy = 0.3}, ""}, {down(kA), "+1E"}});
}

TEST_F(Translation, AModifierIsLetGoTenSecondsAfterTheLastWordThatItIsHeld) {
  const Instant start = now;
  play({{down(kA), "+1E"}});
  EXPECT_EQ(tracker.watchdog_deadline(), kNever);
  play({{down(kControl), "+1D"}});
  now = start + 3s;
  play({{PointerMove{}, "(0,0)"}, {down(kB), "+30"}});
  EXPECT_EQ(tracker.watchdog_deadline(), start + 10s) << "the key says no Control";
  now = start + 5s;
  play({{down(kShift), "+2A"}, {Key{kB, false, {Control}}, "-30"}});
  EXPECT_EQ(tracker.watchdog_deadline(), start + 15s);
  now = start + 12s;
  play({{down(kA, Shift), ""}});

  EXPECT_EQ(describe(tracker.release_held_modifiers(start + 14s)), "");
  EXPECT_EQ(describe(tracker.release_held_modifiers(start + 15s)), "-1D");
  EXPECT_EQ(tracker.watchdog_deadline(), start + 22s);
  EXPECT_EQ(describe(tracker.release_held_modifiers(start + 22s)), "-2A");
  EXPECT_EQ(tracker.watchdog_deadline(), kNever);
  play({{up(kControl), ""}, {up(kA), "-1E"}});
}

TEST(Scancodes, EachOfThe129UsagesReachesAKeycode) {
  int usages = 0;
  for (std::uint16_t usage = 0; usage < 0x200; ++usage) {
    const auto scancode = hid_to_scancode(usage);
    if (!scancode) continue;
    ++usages;
    EXPECT_TRUE(keycode_of(*scancode)) << usage;
  }
  EXPECT_EQ(usages, 129);
}

}  // namespace
}  // namespace dorvik::host
