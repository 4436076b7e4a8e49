// Cuts the bytes of a stream into messages. A parser belongs to the one task that reads the stream.
#pragma once

#include <vector>

#include "proto/src/codec.h"

namespace dorvik::proto {

struct FrameParser {
  /// The largest payload to accept. It may be changed between calls.
  std::size_t limit = kLargestPayload;
  /// What has been received but not consumed; it begins at a frame's boundary.
  Bytes buffer;
};

/// Every message that `bytes` completes, or the first error, which every later call repeats.
Result<std::vector<Message>, CodecError> parse_frames(FrameParser& parser, ByteView bytes);

}  // namespace dorvik::proto
