// Messages to frames and back: the only code that knows their layouts. Safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"
#include "proto/src/message.h"

namespace dorvik::proto {

/// A frame is the kind byte, the payload's length as a little-endian u32, and the payload.
inline constexpr std::size_t kFrameHeaderSize = 5;
inline constexpr std::size_t kLargestPayload = 16 * 1024 * 1024;

struct CodecError {
  enum Kind {
    UnknownType,
    Truncated,
    PayloadTooLarge,
    TrailingBytes,
    InvalidValue,
    InvalidFloat,
    InvalidUtf8,
    StringTooLong,
    TooManyElements,
    InvalidLength,
  };

  Kind kind;
  /// The offending byte, length or count, for the kinds that have one.
  std::size_t value = 0;
  /// The offending field's label, for the kinds that have one.
  std::string_view field;

  bool operator==(const CodecError&) const = default;
};

std::string to_text(const CodecError& error);

struct FrameHeader {
  std::uint8_t kind = 0;
  std::size_t payload_size = 0;
};

/// Reads the front of a frame, refusing unassigned kinds and payloads above `limit`.
Result<FrameHeader, CodecError> read_frame_header(ByteView bytes,
                                                  std::size_t limit = kLargestPayload);

/// The header of a frame that holds a VideoFrame, read without the picture. Nothing for a frame of
/// another kind, or one too short for it.
std::optional<VideoFrameHeader> read_video_frame_header(ByteView frame);

/// The whole frame.
Result<Bytes, CodecError> encode_message(const Message& message);

/// `payload` must be exactly the message's payload.
Result<Message, CodecError> decode_message(std::uint8_t kind, ByteView payload);

/// The same for a payload that runs from `payload_start` to the end of `frame`. A run of bytes that
/// ends the payload, such as a video picture, takes over the frame's buffer instead of a copy.
Result<Message, CodecError> decode_message(std::uint8_t kind, Bytes&& frame,
                                           std::size_t payload_start);

}  // namespace dorvik::proto
