#include "proto/src/debug_text.h"

#include "base/tests/support/support.h"

namespace dorvik::proto {
namespace {

TEST(DebugText, WritesEachShapeOfValue) {
  const struct {
    Message message;
    std::string_view text;
  } cases[] = {
      {Pause{}, "Pause"},
      {Text{"ñ \"x\"\n"}, R"(Text("ñ \"x\"\n"))"},
      {Action{SpecialKey::NextDisplay}, "Action(NextDisplay)"},
      {PointerMove{1, 0.25}, "PointerMove { x: 1.0, y: 0.25 }"},
      {Key{4, true, {9}}, "Key { code: 4, is_down: true, modifiers: Modifiers(9) }"},
      {Scroll{0, -3, ScrollPhase::Cancelled, MomentumPhase::Ended},
       "Scroll(ScrollEvent { dx: 0.0, dy: -3.0, phase: Cancelled, momentum_phase: Ended })"},
      {DisplayList{{{7, "A", 800, 600, 2, false}}},
       R"(DisplayList([DisplayInfo { id: 7, name: "A", pixel_width: 800, pixel_height: 600, )"
       R"(scale: 2.0, is_main: false }]))"},
      {AudioFrame{{1, 2, AudioCodec::AacEld}, RedundantAudio{3, {}}, {65, 0}},
       "AudioFrame { header: AudioFrameHeader { sequence: 1, pts_micros: 2, codec: AacEld }, "
       "data: [65, 0], previous: Some(RedundantAudio { pts_micros: 3, data: [] }) }"},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(debug_text(message), text);

  EXPECT_THAT(debug_text(HostInfo{}), testing::EndsWith("os: None })"));
  EXPECT_EQ(debug_text(CodecError{CodecError::InvalidValue, 9, "role"}),
            R"(InvalidValue { field: "role", raw: 9 })");
}

}  // namespace
}  // namespace dorvik::proto
