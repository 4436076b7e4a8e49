// Reads a buffer that should hold one frame, as a reassembled video message or what the page hands
// over does. Safe on any thread.
#pragma once

#include "proto/src/codec.h"

namespace dorvik::viewer {

/// Nothing may be missing and nothing left over. A video picture keeps the frame's buffer.
Result<proto::Message, proto::CodecError> decode_whole_frame(Bytes&& frame);

}  // namespace dorvik::viewer
