#include "viewer/src/session/reassembler.h"

#include "base/tests/support/support.h"
#include "proto/src/codec.h"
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

using Out = std::vector<WholeMessage>;

WholeMessage whole(std::string_view frame, std::uint32_t lost, std::uint32_t id) {
  return {to_bytes(bytes_of(frame)), lost, id};
}

constexpr Instant kStart{};
constexpr Duration kGrace = 50ms;

TEST(Reassembler, JoinsFragmentsInIndexOrderAndCountsWhatWasSkipped) {
  const std::pair<Bytes, Out> steps[] = {
      {fragment(3, 0, 1, "first"), {whole("first", 3, 3)}},
      {fragment(4, 2, 3, "c"), {}},
      {fragment(4, 0, 3, ""), {}},
      {fragment(4, 0, 3, "repeated"), {}},
      {fragment(4, 1, 2, "of another count"), {}},
      {fragment(4, 1, 3, "b"), {whole("bc", 0, 4)}},
      {fragment(4, 0, 1, "done already"), {}},
  };
  FragmentReassembler reassembler;
  for (const auto& [datagram, expected] : steps) {
    EXPECT_EQ(reassembler.push(datagram, kStart), expected) << hex_text(datagram);
  }
  EXPECT_FALSE(reassembler.drop_partials());
  EXPECT_EQ(reassembler.deadline(kGrace), std::nullopt);
}

TEST(Reassembler, HoldsWhatOvertakesAMessageUntilItIsWholeOrItsGraceIsOver) {
  const struct {
    Bytes datagram;
    Duration at;
    Out out;
  } steps[] = {
      {fragment(5, 0, 1, "five"), 0ms, {whole("five", 5, 5)}},
      {fragment(6, 0, 2, "six "), 0ms, {}},
      {fragment(7, 0, 1, "seven"), 10ms, {}},
      {fragment(8, 0, 2, "eight "), 20ms, {}},
      {fragment(6, 1, 2, "again"), 30ms, {whole("six again", 0, 6), whole("seven", 0, 7)}},
      {fragment(8, 0, 2, "eight "), 30ms, {}},
      // Nothing of 9 came, and 11 is under way: 10 and 12 wait for them in turn.
      {fragment(10, 0, 1, "ten"), 40ms, {}},
      {fragment(11, 1, 2, "given up"), 45ms, {}},
      {fragment(12, 0, 1, "twelve"), 70ms, {}},
  };
  FragmentReassembler reassembler;
  for (const auto& [datagram, at, out] : steps) {
    EXPECT_EQ(reassembler.give_up_overdue(kStart + at, kGrace), Out{}) << at.count();
    EXPECT_EQ(reassembler.push(datagram, kStart + at), out) << at.count();
  }
  EXPECT_EQ(reassembler.deadline(kGrace), kStart + 40ms + kGrace);
  EXPECT_EQ(reassembler.give_up_overdue(kStart + 89ms, kGrace), Out{});
  EXPECT_EQ(reassembler.give_up_overdue(kStart + 90ms, kGrace), (Out{whole("ten", 2, 10)}));
  EXPECT_EQ(reassembler.deadline(kGrace), kStart + 70ms + kGrace);
  EXPECT_EQ(reassembler.push(fragment(9, 0, 1, "too late"), kStart + 100ms), Out{});
  EXPECT_EQ(reassembler.give_up_overdue(kStart + 120ms, kGrace), (Out{whole("twelve", 1, 12)}));
  EXPECT_EQ(reassembler.push(fragment(11, 0, 2, "too late"), kStart + 120ms), Out{});
  EXPECT_EQ(reassembler.deadline(kGrace), std::nullopt);
}

TEST(Reassembler, LetsOutAKeyframeAtOnceAndGivesUpWhatIsOlder) {
  const auto video = [](bool keyframe) {
    return test::must(proto::encode_message(proto::VideoFrame{{.is_keyframe = keyframe}}));
  };
  const Bytes frame = video(false);
  const Bytes keyframe = video(true);
  const auto halves = [](std::uint32_t id, const Bytes& frame) {
    return test::must(proto::fragment_frame(frame, id, proto::kFragmentHeaderSize + 12));
  };
  FragmentReassembler reassembler;
  reassembler.push(halves(0, frame)[0], kStart);
  for (const Bytes& datagram : halves(1, frame))
    EXPECT_EQ(reassembler.push(datagram, kStart), Out{});
  reassembler.push(halves(2, frame)[0], kStart);
  const auto key = halves(3, keyframe);
  for (std::size_t index = 0; index + 1 < key.size(); ++index) reassembler.push(key[index], kStart);
  EXPECT_EQ(reassembler.push(key.back(), kStart), (Out{{keyframe, 3, 3}}))
      << "nothing older waits for its grace";
  EXPECT_EQ(reassembler.push(halves(1, frame)[1], kStart), Out{});
  EXPECT_EQ(reassembler.deadline(kGrace), std::nullopt);
  Out out;
  for (const Bytes& datagram : halves(4, frame)) out = reassembler.push(datagram, kStart);
  EXPECT_EQ(out, (Out{{frame, 0, 4}}));
}

TEST(Reassembler, KeepsNothingOfAMalformedDatagram) {
  Bytes other_marker = fragment(0, 0, 1);
  other_marker[0] = 2;
  FragmentReassembler reassembler;
  for (const Bytes& datagram : {Bytes{}, Bytes(8), other_marker, fragment(0, 0, 0),
                                fragment(0, 0, 4097), fragment(0, 2, 2)}) {
    EXPECT_EQ(reassembler.push(datagram, kStart), Out{}) << hex_text(datagram);
    EXPECT_FALSE(reassembler.drop_partials()) << hex_text(datagram);
  }
}

TEST(Reassembler, GivesUpTheOldestOfSeventeenMessagesAndLetsOutWhatItHeld) {
  FragmentReassembler reassembler;
  for (std::uint32_t id = 0; id < 17; ++id) reassembler.push(fragment(id, 0, 2), kStart);
  EXPECT_EQ(reassembler.push(fragment(0, 1, 2), kStart), Out{});
  EXPECT_EQ(reassembler.push(fragment(1, 1, 2), kStart), Out{whole("xx", 1, 1)});

  for (std::uint32_t id = 3; id < 17; ++id) reassembler.push(fragment(id, 1, 2), kStart);
  EXPECT_EQ(reassembler.push(fragment(17, 0, 2), kStart), Out{});
  const Out out = reassembler.push(fragment(18, 0, 2), kStart);
  ASSERT_EQ(out.size(), 14U) << "the messages held behind 2, which is still under way";
  EXPECT_EQ(out.front(), whole("xx", 1, 3));
}

TEST(Reassembler, HoldsEightMebibytesAndNotAByteMore) {
  const std::string half(4 << 20, 'x');
  FragmentReassembler reassembler;
  // Twice, so that what a round fails to give back would show.
  for (const std::uint32_t id : {0, 10}) {
    reassembler.push(fragment(id, 0, 2, half), kStart);
    reassembler.push(fragment(id + 1, 0, 2, half), kStart);
    EXPECT_EQ(reassembler.push(fragment(id, 1, 2), kStart).size(), 1U);

    reassembler.push(fragment(id + 2, 0, 2, half + "x"), kStart);
    const Out out = reassembler.push(fragment(id + 2, 1, 2), kStart);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].lost, 1U) << "the oldest message made room";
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
  Out out;
  for (Bytes& datagram :
       test::must(proto::fragment_frame(test::must(proto::encode_message(sent)), 0, 1100))) {
    out = reassembler.push(std::move(datagram), kStart);
  }
  ASSERT_EQ(out.size(), 1U);
  auto* whole = &out[0];
  const std::uint8_t* const joined = whole->frame.data();
  const auto received =
      std::get<proto::VideoFrame>(test::must(decode_whole_frame(std::move(whole->frame))));
  EXPECT_EQ(received, sent);
  EXPECT_EQ(received.data.data(), joined);
}

}  // namespace
}  // namespace dorvik::viewer
