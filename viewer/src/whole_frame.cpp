#include "viewer/src/whole_frame.h"

namespace dorvik::viewer {

Result<proto::Message, proto::CodecError> decode_whole_frame(ByteView frame) {
  using proto::CodecError;
  const auto header = proto::read_frame_header(frame);
  if (!header) return fail(header);
  const ByteView payload = frame.subspan(proto::kFrameHeaderSize);
  if (payload.size() < header->payload_size) {
    return std::unexpected(CodecError{CodecError::Truncated});
  }
  if (const std::size_t extra = payload.size() - header->payload_size; extra > 0) {
    return std::unexpected(CodecError{CodecError::TrailingBytes, extra});
  }
  return proto::decode_message(header->kind, payload);
}

}  // namespace dorvik::viewer
