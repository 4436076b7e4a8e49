#include "viewer/src/whole_frame.h"

#include <utility>

namespace dorvik::viewer {

Result<proto::Message, proto::CodecError> decode_whole_frame(Bytes&& frame) {
  using proto::CodecError;
  const auto header = proto::read_frame_header(frame);
  if (!header) return fail(header);
  const std::size_t payload_size = frame.size() - proto::kFrameHeaderSize;
  if (payload_size < header->payload_size) {
    return std::unexpected(CodecError{CodecError::Truncated});
  }
  if (const std::size_t extra = payload_size - header->payload_size; extra > 0) {
    return std::unexpected(CodecError{CodecError::TrailingBytes, extra});
  }
  return proto::decode_message(header->kind, std::move(frame), proto::kFrameHeaderSize);
}

}  // namespace dorvik::viewer
