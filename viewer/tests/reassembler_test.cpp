#include "viewer/src/session/reassembler.h"

#include "base/tests/support/support.h"
#include "proto/src/fragment.h"
#include "viewer/src/whole_frame.h"

namespace dorvik::viewer {
namespace {

Bytes fragment(std::uint32_t id, std::uint16_t index, std::uint16_t count,
               std::string_view chunk = "x") {
  Bytes datagram{0};
  append_big_endian(datagram, id);
  append_big_endian(datagram, index);
  append_big_endian(datagram, count);
  append(datagram, bytes_of(chunk));
  return datagram;
}

WholeMessage whole(std::string_view frame, std::uint32_t lost) {
  return {to_bytes(bytes_of(frame)), lost};
}

TEST(Reassembler, JoinsFragmentsInIndexOrderAndCountsWhatWasSkipped) {
  const std::pair<Bytes, std::optional<WholeMessage>> steps[] = {
      {fragment(3, 0, 1, "first"), whole("first", 3)},
      {fragment(4, 2, 3, "c"), {}},
      {fragment(4, 0, 3, ""), {}},
      {fragment(4, 0, 3, "repeated"), {}},
      {fragment(4, 1, 2, "of another count"), {}},
      {fragment(4, 1, 3, "b"), whole("bc", 0)},
      {fragment(4, 0, 1, "done already"), {}},
      {fragment(6, 0, 2), {}},
      {fragment(8, 0, 2, "later "), {}},
      {fragment(7, 0, 1, "overtakes"), whole("overtakes", 2)},
      {fragment(6, 1, 2, "given up"), {}},
      {fragment(8, 1, 2, "kept"), whole("later kept", 0)},
  };
  FragmentReassembler reassembler;
  for (const auto& [datagram, expected] : steps) {
    EXPECT_EQ(reassembler.push(datagram), expected) << hex_text(datagram);
  }
  EXPECT_FALSE(reassembler.drop_partials());
}

TEST(Reassembler, KeepsNothingOfAMalformedDatagram) {
  Bytes other_marker = fragment(0, 0, 1);
  other_marker[0] = 2;
  FragmentReassembler reassembler;
  for (const Bytes& datagram : {Bytes{}, Bytes(8), other_marker, fragment(0, 0, 0),
                                fragment(0, 0, 4097), fragment(0, 2, 2)}) {
    EXPECT_FALSE(reassembler.push(datagram)) << hex_text(datagram);
    EXPECT_FALSE(reassembler.drop_partials()) << hex_text(datagram);
  }
}

TEST(Reassembler, GivesUpTheOldestOfNineMessages) {
  FragmentReassembler reassembler;
  for (std::uint32_t id = 0; id < 9; ++id) reassembler.push(fragment(id, 0, 2));
  EXPECT_FALSE(reassembler.push(fragment(0, 1, 2)));
  EXPECT_EQ(reassembler.push(fragment(1, 1, 2)), whole("xx", 1));
}

TEST(Reassembler, HoldsEightMebibytesAndNotAByteMore) {
  const std::string half(4 << 20, 'x');
  FragmentReassembler reassembler;
  // Twice, so that what a round fails to give back would show.
  for (const std::uint32_t id : {0, 10}) {
    reassembler.push(fragment(id, 0, 2, half));
    reassembler.push(fragment(id + 1, 0, 2, half));
    EXPECT_TRUE(reassembler.push(fragment(id, 1, 2)));

    reassembler.push(fragment(id + 2, 0, 2, half + "x"));
    EXPECT_FALSE(reassembler.push(fragment(id + 1, 1, 2)));
    EXPECT_TRUE(reassembler.push(fragment(id + 2, 1, 2)));
  }
}

TEST(WholeFrame, IsExactlyOneFrame) {
  using enum proto::CodecError::Kind;
  const std::pair<Bytes, proto::CodecError> cases[] = {
      {{3, 4, 0, 0}, {Truncated}},
      {{40, 0, 0, 0, 0}, {UnknownType, 40}},
      {{3, 1, 0, 0, 1}, {PayloadTooLarge, (1 << 24) + 1}},
      {{3, 4, 0, 0, 0, 7, 0, 0}, {Truncated}},
      {{3, 4, 0, 0, 0, 7, 0, 0, 0, 1, 2, 3}, {TrailingBytes, 3}},
  };
  for (const auto& [frame, error] : cases) {
    EXPECT_EQ(decode_whole_frame(Bytes(frame)), std::unexpected(error)) << hex_text(frame);
  }
  EXPECT_EQ(test::must(decode_whole_frame(Bytes{3, 4, 0, 0, 0, 7, 0, 0, 0})),
            proto::Message(proto::SelectDisplay{7}));
}

TEST(WholeFrame, KeepsThePictureInTheBufferThatTheFragmentsWereJoinedInto) {
  const proto::VideoFrame sent{{1, 2, 3, true, proto::VideoCodec::H264}, Bytes(5000, 7)};
  FragmentReassembler reassembler;
  std::optional<WholeMessage> whole;
  for (Bytes& datagram :
       test::must(proto::fragment_frame(test::must(proto::encode_message(sent)), 0, 1100))) {
    whole = reassembler.push(std::move(datagram));
  }
  ASSERT_TRUE(whole);
  const std::uint8_t* const joined = whole->frame.data();
  const auto received =
      std::get<proto::VideoFrame>(test::must(decode_whole_frame(std::move(whole->frame))));
  EXPECT_EQ(received, sent);
  EXPECT_EQ(received.data.data(), joined);
}

}  // namespace
}  // namespace dorvik::viewer
