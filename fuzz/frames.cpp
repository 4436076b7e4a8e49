// A stream of frames, as either program reads it from its peer.
#include "fuzz/fuzzer.h"
#include "proto/src/debug_text.h"
#include "proto/src/parser.h"
#include "viewer/src/whole_frame.h"

namespace dorvik::fuzz {
namespace {

using Parsed = Result<std::vector<proto::Message>, proto::CodecError>;

/// Small enough for an input to cross it.
constexpr std::size_t kLimit = 1024;

Parsed parse_in_chunks(ByteView stream, std::size_t chunk_size) {
  proto::FrameParser parser{.limit = kLimit};
  std::vector<proto::Message> messages;
  for (Script chunks(stream); !chunks.finished();) {
    const Parsed parsed = proto::parse_frames(parser, chunks.take(chunk_size));
    if (!parsed) {
      check(proto::parse_frames(parser, {}) == parsed, "an error is final");
      return parsed;
    }
    check(parser.buffer.size() < proto::kFrameHeaderSize + kLimit, "less than a frame is kept");
    messages.insert(messages.end(), parsed->begin(), parsed->end());
  }
  return messages;
}

void check_round_trip(const proto::Message& message) {
  const auto frame = proto::encode_message(message);
  check(frame.has_value(), "what was read can be written");
  check(viewer::decode_whole_frame(Bytes(*frame)) == message, "what was written reads the same");
  check(proto::debug_text(message).starts_with(to_text(kind_of(message))), "a message has a text");
}

}  // namespace

void run(ByteView input) {
  const Parsed parsed = parse_in_chunks(input, input.size());
  for (const std::size_t chunk_size : {3, 64}) {
    check(parse_in_chunks(input, chunk_size) == parsed, "how a stream is cut changes nothing");
  }
  if (!parsed) return check(!to_text(parsed.error()).empty(), "an error has a text");

  for (const proto::Message& message : *parsed) check_round_trip(message);
  if (const auto whole = viewer::decode_whole_frame(to_bytes(input))) {
    check(*parsed == std::vector{*whole}, "a frame reads the same alone as in a stream");
  }
}

}  // namespace dorvik::fuzz
