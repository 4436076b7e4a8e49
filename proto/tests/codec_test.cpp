#include "proto/src/codec.h"

#include <cmath>
#include <set>

#include "base/src/json.h"
#include "base/tests/support/support.h"
#include "proto/src/fragment.h"
#include "proto/src/parser.h"

namespace dorvik::proto {
namespace {

using test::failure_of;
using test::must;

Bytes hex(std::string text) {
  std::erase(text, ' ');
  return must(parse_hex(text));
}

Result<Message, CodecError> decode_frame(ByteView frame) {
  return decode_message(frame[0], frame.subspan(kFrameHeaderSize));
}

/// One message of each kind with its kind code and payload, worked out by hand.
const std::pair<Message, std::string> kSamples[] = {
    {Hello{{1, 2}, "é", 14, Role::Client}, "01 0102" + std::string(28, '0') + "0200c3a9 0e00 01"},
    {DisplayList{{{1, "A", 1920, 1080, 2.0F, true}, {2, "", 3, 4, 1.0F, false}}},
     "02 0200 01000000 010041 80070000 38040000 00000040 01"
     "        02000000 0000   03000000 04000000 0000803f 00"},
    {SelectDisplay{0x01020304}, "03 04030201"},
    {Ping{1, 2}, "04 0100000000000000 0200000000000000"},
    {Pong{1, 2, 3}, "05 0100000000000000 0200000000000000 0300000000000000"},
    {Notice{"n"}, "06 01006e"},
    {Pair{"s", "n"}, "07 010073 01006e"},
    {Paired{"t"}, "08 010074"},
    {HostInfo{"i", "m", 1, 2, 3, true, HostOs::Windows}, "09 010069 01006d 0100 0200 0300 01 01"},
    {HostInfo{}, "09 0000 0000 0000 0000 0000 00"},
    {Wallpaper{1, 2, 200, {9}}, "0a 01000000 02000000 c8 09"},
    {ControlTakenOver{"b"}, "0d 010062"},
    {PairRequest{{7}}, "0e 07" + std::string(62, '0')},
    {PairNonce{{8}}, "0f 08" + std::string(62, '0')},
    {VideoFrame{{1, 2, 3, true, VideoCodec::H264}, {4, 5}},
     "10 01000000 02000000 0300000000000000 01 00 0405"},
    {RequestKeyframe{}, "11"},
    {Pause{}, "12"},
    {Resume{}, "13"},
    {AudioFrame{{1, 2, AudioCodec::AacEld}, RedundantAudio{3, {4}}, {5}},
     "14 01000000 0200000000000000 01 0100 0300000000000000 04 05"},
    {AudioFrame{}, "14 00000000 0000000000000000 00 0000"},
    {AudioRoute{AudioRouteTarget::Both}, "15 02"},
    {PointerMove{0.5F, 1.0F}, "20 0000003f 0000803f"},
    {PointerButton{MouseButton::Middle, true}, "21 02 01"},
    {Scroll{-1.0F, 2.0F, ScrollPhase::Cancelled, MomentumPhase::Ended},
     "22 000080bf 00000040 04 03"},
    {Key{0x00E1, true, {63}}, "23 e100 01 3f"},
    {Text{"t"}, "24 010074"},
    {Pen{0.5F, 1.0F, 2.0F, -1.0F, 0.0F, PenPhase::Hover},
     "25 0000003f 0000803f 00000040 000080bf 00000000 03"},
    {Action{SpecialKey::NextDisplay}, "26 0a"},
    {KeyboardLayout{"es"}, "27 02006573"},
};

TEST(Codec, EveryKindHasItsFixedBytes) {
  std::set<MessageKind> kinds;
  for (const auto& [message, text] : kSamples) {
    Bytes frame = hex(text);
    frame.insert(frame.begin() + 1, {static_cast<std::uint8_t>(frame.size() - 1), 0, 0, 0});
    EXPECT_EQ(hex_text(must(encode_message(message))), hex_text(frame));
    EXPECT_TRUE(must(decode_frame(frame)) == message) << text;
    EXPECT_TRUE(must(decode_message(frame[0], Bytes(frame), kFrameHeaderSize)) == message) << text;
    kinds.insert(kind_of(message));
  }
  EXPECT_EQ(kinds.size(), std::variant_size_v<Message>);
}

TEST(Codec, AgreesWithTheVectorsThatTheWebClientReads) {
  const Json vectors =
      must(parse_json(test::read_text(DORVIK_SOURCE_DIR "/proto/tests/vectors.json")));
  ASSERT_FALSE(vectors.empty());
  for (const Json& vector : vectors) {
    SCOPED_TRACE(vector["name"]);
    const Bytes frame = hex(vector["hex"]);
    const auto message = decode_frame(frame);
    EXPECT_EQ(failure_of(message), vector.value("error", "no failure"));
    if (!message) continue;
    EXPECT_EQ(to_text(kind_of(*message)), vector["kind"].get<std::string>());
    EXPECT_EQ(must(encode_message(*message)), frame);
  }
}

TEST(Codec, TheFirstBadFieldDecidesTheError) {
  const std::pair<const char*, const char*> cases[] = {
      {"0b", "unknown message type 0x0B"},
      {"01 000000000000000000000000000000", "truncated frame"},
      {"02 ffff", "truncated frame"},
      {"02 0100 00000000 0000 00000000 00000000 0000c07f", "non-finite displayInfo.scale"},
      {"06 0200 ff", "truncated frame"},
      {"06 0100 ff 00", "invalid UTF-8"},
      {"09 0000 0000 0000 0000 0000 00 02", "invalid hostInfo.os: 2"},
      {"09 0000 0000 0000 0000 0000 00 00 00", "1 trailing bytes"},
      {"11 00", "1 trailing bytes"},
      {"14 00000000 0000000000000000 00 0200 0000000000000000 01", "truncated frame"},
      {"20 00000000 0000807f", "non-finite pointerMove.y"},
      {"21 03", "invalid pointerButton.button: 3"},
      {"23 0400 02 00", "invalid key.isDown: 2"},
      {"23 0400 01 40", "invalid key.modifiers: 64"},
      {"26 0b", "invalid action: 11"},
  };
  for (const auto& [text, error] : cases) {
    const Bytes bytes = hex(text);
    EXPECT_EQ(failure_of(decode_message(bytes[0], ByteView(bytes).subspan(1))), error) << text;
    EXPECT_EQ(failure_of(decode_message(bytes[0], Bytes(bytes), 1)), error) << text;
  }
}

TEST(Codec, AGivenUpFrameLendsItsBufferToTheBytesThatEndIt) {
  const Bytes picture(1000, 7);
  const Message cases[] = {
      VideoFrame{{1, 2, 3, true, VideoCodec::H264}, picture},
      Wallpaper{1, 2, 3, picture},
      AudioFrame{{1, 2, AudioCodec::Opus}, RedundantAudio{3, {4, 5}}, picture},
  };
  for (const Message& message : cases) {
    Bytes frame = must(encode_message(message));
    const std::uint8_t* const buffer = frame.data();
    const Message decoded = must(decode_message(frame[0], std::move(frame), kFrameHeaderSize));
    EXPECT_TRUE(decoded == message) << to_text(kind_of(message));
    std::visit(
        [&](const auto& m) {
          if constexpr (requires { m.data; }) {
            EXPECT_EQ(m.data.data(), buffer) << to_text(kind_of(message));
          }
        },
        decoded);
  }
}

TEST(Codec, EncodesUpToItsLimitsAndNoFurther) {
  const std::pair<Message, const char*> cases[] = {
      {Text{std::string(65535, 'a')}, "no failure"},
      {Text{std::string(65536, 'a')}, "string of 65536 bytes is too long"},
      {DisplayList{std::vector<DisplayInfo>(65536)}, "65536 elements are too many"},
      {AudioFrame{.previous = RedundantAudio{0, Bytes(65536)}},
       "invalid audioFrame.previous length 65536"},
      {Wallpaper{.data = Bytes(kLargestPayload - 9)}, "no failure"},
      {Wallpaper{.data = Bytes(kLargestPayload - 8)}, "payload of 16777217 bytes is too large"},
      {PointerMove{0, INFINITY}, "no failure"},
  };
  for (const auto& [message, error] : cases) EXPECT_EQ(failure_of(encode_message(message)), error);
  EXPECT_EQ(must(encode_message(AudioFrame{.previous = RedundantAudio{5, {}}})),
            must(encode_message(AudioFrame{})));
}

TEST(FrameParser, YieldsEachMessageWithItsLastByteHoweverTheStreamIsCut) {
  Bytes stream;
  std::vector<std::size_t> ends;
  for (const auto& [message, _] : kSamples) {
    append(stream, must(encode_message(message)));
    ends.push_back(stream.size());
  }
  for (const std::size_t chunk : {1, 7, 100, 100'000}) {
    FrameParser parser;
    std::size_t seen = 0;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      const ByteView bytes = ByteView(stream).subspan(at, std::min(chunk, stream.size() - at));
      for (const Message& message : must(parse_frames(parser, bytes))) {
        EXPECT_TRUE(message == kSamples[seen++].first);
      }
      ASSERT_EQ(seen, std::ranges::upper_bound(ends, at + bytes.size()) - ends.begin());
    }
  }
}

TEST(FrameParser, RefusesABadHeaderBeforeItsPayloadAndStaysFailed) {
  const struct {
    std::size_t limit;
    const char* bytes;
    const char* error;
  } cases[] = {
      {4096, "06 00100000", "no failure"},
      {4096, "06 01100000", "payload of 4097 bytes is too large"},
      {SIZE_MAX, "06 01000001", "payload of 16777217 bytes is too large"},
      {4096, "16 ffffffff", "unknown message type 0x16"},
      {4096, "11 00000000 12 01000000 00", "1 trailing bytes"},
  };
  for (const auto& [limit, bytes, error] : cases) {
    FrameParser parser{limit};
    EXPECT_EQ(failure_of(parse_frames(parser, hex(bytes))), error);
    EXPECT_EQ(failure_of(parse_frames(parser, {})), error);
  }
}

TEST(Fragments, CarryABigEndianHeaderAndTheFrameInOrder) {
  const auto datagrams = must(fragment_frame(hex("aabbcc"), 0x01020304, 11));
  EXPECT_THAT(datagrams, testing::ElementsAre(hex("00 01020304 0000 0002 aabb"),
                                              hex("00 01020304 0001 0002 cc")));
  const Fragment last = must(read_fragment(datagrams[1]));
  EXPECT_EQ(std::tuple(last.message_id, last.index, last.count, hex_text(last.chunk)),
            std::tuple(0x01020304, 1, 2, "cc"));
  EXPECT_FALSE(read_fragment(hex("01 01020304 0000 0001")));
  EXPECT_FALSE(read_fragment(hex("00 01020304 0000 00")));
}

TEST(Fragments, NumberFromOneTo4096) {
  const struct {
    std::size_t frame, datagram, count;
  } cases[] = {{0, 10, 1}, {4096, 10, 4096}, {3 * 1091, 1100, 3}, {3 * 1091 + 1, 1100, 4}};
  for (const auto& [frame, datagram, count] : cases) {
    EXPECT_EQ(must(fragment_frame(Bytes(frame), 0, datagram)).size(), count);
  }
  EXPECT_EQ(failure_of(fragment_frame(Bytes(4097), 0, 10)),
            "a 4097-byte frame needs too many 10-byte datagrams");
  EXPECT_FALSE(fragment_frame({}, 0, 9));
}

}  // namespace
}  // namespace dorvik::proto
