#include "proto/src/parser.h"

namespace dorvik::proto {
namespace {

/// Decodes the whole frames at the front of `unread` and moves it past them.
Result<std::vector<Message>, CodecError> take_frames(ByteView& unread, std::size_t limit) {
  std::vector<Message> messages;
  while (unread.size() >= kFrameHeaderSize) {
    const auto header = read_frame_header(unread, limit);
    if (!header) return fail(header);
    const ByteView after_header = unread.subspan(kFrameHeaderSize);
    if (after_header.size() < header->payload_size) break;
    auto message = decode_message(header->kind, after_header.first(header->payload_size));
    if (!message) return fail(message);
    messages.push_back(std::move(*message));
    unread = after_header.subspan(header->payload_size);
  }
  return messages;
}

}  // namespace

Result<std::vector<Message>, CodecError> parse_frames(FrameParser& parser, ByteView bytes) {
  append(parser.buffer, bytes);
  ByteView unread = parser.buffer;
  auto messages = take_frames(unread, parser.limit);
  parser.buffer.erase(parser.buffer.begin(), parser.buffer.end() - std::ssize(unread));
  return messages;
}

}  // namespace dorvik::proto
