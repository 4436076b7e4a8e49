#include "proto/src/codec.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "base/src/text.h"

namespace dorvik::proto {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are copied as they are");

/// Strings, lists and the previous audio packet are counted in a u16.
constexpr std::size_t kLargestCount = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint8_t kAllModifiers = 63;

/// Takes a payload apart. After the first failure every further read does nothing.
class Reader {
 public:
  template <typename T>
  using Ref = T&;

  explicit Reader(ByteView payload) : rest_(payload) {}
  Reader(Bytes& frame, std::size_t payload_start)
      : rest_(ByteView(frame).subspan(payload_start)), frame_(&frame) {}

  /// An integer or an array of bytes.
  template <typename T>
  void raw(T& value) {
    const ByteView bytes = take(sizeof value);
    if (!error_) std::memcpy(&value, bytes.data(), sizeof value);
  }

  void real(float& value, std::string_view label) {
    raw(value);
    if (!std::isfinite(value)) refuse({CodecError::InvalidFloat, 0, label});
  }

  /// One byte, from 0 to `last`.
  template <typename T>
  void choice(T& value, T last, std::string_view label) {
    std::uint8_t byte = 0;
    raw(byte);
    if (byte > static_cast<std::uint8_t>(last)) refuse({CodecError::InvalidValue, byte, label});
    value = static_cast<T>(byte);
  }

  void text(std::string& value) {
    value = chars_of(take(count()));
    if (!is_utf8(value)) refuse({CodecError::InvalidUtf8});
  }

  void rest(Bytes& value) {
    if (!frame_) {
      value = to_bytes(take(rest_.size()));
      return;
    }
    // What remains ends the frame, so it keeps the frame's buffer, its front cut off in place.
    const std::size_t front = frame_->size() - rest_.size();
    take(rest_.size());
    if (error_) return;
    value = std::exchange(*frame_, {});
    value.erase(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(front));
  }

  template <typename T>
  void list(std::vector<T>& items, auto each) {
    // Grows with what is really there, whatever the count claims.
    for (std::size_t left = count(); left > 0 && !error_; --left) each(items.emplace_back());
  }

  template <typename T>
  void trailing(std::optional<T>& value, auto each) {
    if (!rest_.empty()) each(value.emplace());
  }

  void previous_audio(std::optional<RedundantAudio>& previous) {
    const std::size_t size = count();
    if (size == 0) return;
    raw(previous.emplace().pts_micros);
    previous->data = to_bytes(take(size));
  }

  bool failed() const { return error_.has_value(); }

  std::optional<CodecError> finish() {
    if (!rest_.empty()) refuse({CodecError::TrailingBytes, rest_.size()});
    return error_;
  }

 private:
  std::size_t count() {
    std::uint16_t value = 0;
    raw(value);
    return value;
  }

  ByteView take(std::size_t size) {
    if (size > rest_.size()) refuse({CodecError::Truncated});
    if (error_) return {};
    return std::exchange(rest_, rest_.subspan(size)).first(size);
  }

  void refuse(CodecError error) {
    if (!error_) error_ = error;
  }

  ByteView rest_;
  /// The buffer that `rest_` ends, when the caller has given it up.
  Bytes* frame_ = nullptr;
  std::optional<CodecError> error_;
};

/// Builds a frame, with the same operations as `Reader`.
class Writer {
 public:
  template <typename T>
  using Ref = const T&;

  explicit Writer(MessageKind kind) : frame_{std::to_underlying(kind), 0, 0, 0, 0} {}

  void raw(const auto& value) {
    append(frame_, {reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
  }

  void real(float value, std::string_view) { raw(value); }

  template <typename T>
  void choice(T value, T, std::string_view) {
    raw(static_cast<std::uint8_t>(value));
  }

  void text(const std::string& value) {
    count({CodecError::StringTooLong, value.size()});
    append(frame_, bytes_of(value));
  }

  void rest(const Bytes& value) { append(frame_, value); }

  void list(const auto& items, auto each) {
    count({CodecError::TooManyElements, items.size()});
    for (const auto& item : items) each(item);
  }

  void trailing(const auto& value, auto each) {
    if (value) each(*value);
  }

  void previous_audio(const std::optional<RedundantAudio>& previous) {
    const std::size_t size = previous ? previous->data.size() : 0;
    count({CodecError::InvalidLength, size, "audioFrame.previous"});
    if (size == 0) return;
    raw(previous->pts_micros);
    append(frame_, previous->data);
  }

  Result<Bytes, CodecError> finish() && {
    if (error_) return std::unexpected(*error_);
    const std::size_t size = frame_.size() - kFrameHeaderSize;
    if (size > kLargestPayload)
      return std::unexpected(CodecError{CodecError::PayloadTooLarge, size});
    const auto length = static_cast<std::uint32_t>(size);
    std::memcpy(&frame_[1], &length, sizeof length);
    return std::move(frame_);
  }

 private:
  /// Writes the count that `if_too_large` carries.
  void count(CodecError if_too_large) {
    if (if_too_large.value > kLargestCount && !error_) error_ = if_too_large;
    raw(static_cast<std::uint16_t>(if_too_large.value));
  }

  Bytes frame_;
  std::optional<CodecError> error_;
};

/// Every payload's fields in wire order, written once for both directions.
template <typename Io>
struct Layout {
  template <typename T>
  using Ref = typename Io::template Ref<T>;

  Io& io;

  void flag(Ref<bool> value, std::string_view label) { io.choice(value, true, label); }

  void operator()(Ref<Hello> m) {
    io.raw(m.device_id);
    io.text(m.name);
    io.raw(m.protocol_version);
    io.choice(m.role, Role::Client, "hello.role");
  }
  void operator()(Ref<DisplayList> m) {
    io.list(m.displays, [this](Ref<DisplayInfo> display) {
      io.raw(display.id);
      io.text(display.name);
      io.raw(display.pixel_width);
      io.raw(display.pixel_height);
      io.real(display.scale, "displayInfo.scale");
      flag(display.is_main, "displayInfo.isMain");
    });
  }
  void operator()(Ref<SelectDisplay> m) { io.raw(m.id); }
  void operator()(Ref<Ping> m) {
    io.raw(m.nonce);
    io.raw(m.sent_micros);
  }
  void operator()(Ref<Pong> m) {
    io.raw(m.nonce);
    io.raw(m.sent_micros);
    io.raw(m.reply_micros);
  }
  void operator()(Ref<Notice> m) { io.text(m.text); }
  void operator()(Ref<Pair> m) {
    io.text(m.secret);
    io.text(m.node_id);
  }
  void operator()(Ref<Paired> m) { io.text(m.ticket); }
  void operator()(Ref<HostInfo> m) {
    io.text(m.model_identifier);
    io.text(m.model_name);
    io.raw(m.os_major);
    io.raw(m.os_minor);
    io.raw(m.os_patch);
    flag(m.shares_wallpaper, "hostInfo.sharesWallpaper");
    io.trailing(m.os, [this](Ref<HostOs> os) { io.choice(os, HostOs::Windows, "hostInfo.os"); });
  }
  void operator()(Ref<Wallpaper> m) {
    io.raw(m.display_id);
    io.raw(m.revision);
    io.raw(m.format);
    io.rest(m.data);
  }
  void operator()(Ref<ControlTakenOver> m) { io.text(m.by); }
  void operator()(Ref<PairRequest> m) { io.raw(m.commitment); }
  void operator()(Ref<PairNonce> m) { io.raw(m.nonce); }
  void operator()(Ref<VideoFrameHeader> h) {
    io.raw(h.display_id);
    io.raw(h.sequence);
    io.raw(h.pts_micros);
    flag(h.is_keyframe, "videoFrame.isKeyframe");
    io.choice(h.codec, VideoCodec::Hevc, "videoFrame.codec");
  }
  void operator()(Ref<VideoFrame> m) {
    (*this)(m.header);
    io.rest(m.data);
  }
  void operator()(Ref<RequestKeyframe>) {}
  void operator()(Ref<Pause>) {}
  void operator()(Ref<Resume>) {}
  void operator()(Ref<AudioFrame> m) {
    io.raw(m.header.sequence);
    io.raw(m.header.pts_micros);
    io.choice(m.header.codec, AudioCodec::AacEld, "audioFrame.codec");
    io.previous_audio(m.previous);
    io.rest(m.data);
  }
  void operator()(Ref<AudioRoute> m) { io.choice(m.route, AudioRouteTarget::Both, "audioRoute"); }
  void operator()(Ref<PointerMove> m) {
    io.real(m.x, "pointerMove.x");
    io.real(m.y, "pointerMove.y");
  }
  void operator()(Ref<PointerButton> m) {
    io.choice(m.button, MouseButton::Middle, "pointerButton.button");
    flag(m.is_down, "pointerButton.isDown");
  }
  void operator()(Ref<Scroll> m) {
    io.real(m.dx, "scroll.dx");
    io.real(m.dy, "scroll.dy");
    io.choice(m.phase, ScrollPhase::Cancelled, "scroll.phase");
    io.choice(m.momentum_phase, MomentumPhase::Ended, "scroll.momentumPhase");
  }
  void operator()(Ref<Key> m) {
    io.raw(m.code);
    flag(m.is_down, "key.isDown");
    io.choice(m.modifiers.bits, kAllModifiers, "key.modifiers");
  }
  void operator()(Ref<Text> m) { io.text(m.text); }
  void operator()(Ref<Pen> m) {
    io.real(m.x, "pen.x");
    io.real(m.y, "pen.y");
    io.real(m.pressure, "pen.pressure");
    io.real(m.altitude, "pen.altitude");
    io.real(m.azimuth, "pen.azimuth");
    io.choice(m.phase, PenPhase::Hover, "pen.phase");
  }
  void operator()(Ref<Action> m) { io.choice(m.key, SpecialKey::NextDisplay, "action"); }
  void operator()(Ref<KeyboardLayout> m) { io.text(m.id); }
};

/// Finds the alternative of `Message` with that kind code, from `Index` on, and reads it.
template <std::size_t Index = 0>
Result<Message, CodecError> decode_as(std::uint8_t kind, Reader& reader) {
  if constexpr (Index == std::variant_size_v<Message>) {
    return std::unexpected(CodecError{CodecError::UnknownType, kind});
  } else {
    using Candidate = std::variant_alternative_t<Index, Message>;
    if (std::to_underlying(Candidate::kKind) != kind) return decode_as<Index + 1>(kind, reader);
    Candidate message;
    Layout<Reader>{reader}(message);
    if (const auto error = reader.finish()) return std::unexpected(*error);
    return Result<Message, CodecError>(std::in_place, std::move(message));
  }
}

}  // namespace

std::string to_text(const CodecError& error) {
  const auto& [kind, value, field] = error;
  switch (kind) {
    case CodecError::UnknownType:
      return fmt::format("unknown message type 0x{:02X}", value);
    case CodecError::Truncated:
      return "truncated frame";
    case CodecError::PayloadTooLarge:
      return fmt::format("payload of {} bytes is too large", value);
    case CodecError::TrailingBytes:
      return fmt::format("{} trailing bytes", value);
    case CodecError::InvalidValue:
      return fmt::format("invalid {}: {}", field, value);
    case CodecError::InvalidFloat:
      return fmt::format("non-finite {}", field);
    case CodecError::InvalidUtf8:
      return "invalid UTF-8";
    case CodecError::StringTooLong:
      return fmt::format("string of {} bytes is too long", value);
    case CodecError::TooManyElements:
      return fmt::format("{} elements are too many", value);
    case CodecError::InvalidLength:
      return fmt::format("invalid {} length {}", field, value);
  }
  std::unreachable();
}

Result<FrameHeader, CodecError> read_frame_header(ByteView bytes, std::size_t limit) {
  if (bytes.size() < kFrameHeaderSize) return std::unexpected(CodecError{CodecError::Truncated});
  const std::uint8_t kind = bytes[0];
  if (to_text(MessageKind{kind}).empty()) {
    return std::unexpected(CodecError{CodecError::UnknownType, kind});
  }
  std::uint32_t size = 0;
  std::memcpy(&size, &bytes[1], sizeof size);
  if (size > std::min(limit, kLargestPayload)) {
    return std::unexpected(CodecError{CodecError::PayloadTooLarge, size});
  }
  return FrameHeader{kind, size};
}

std::optional<VideoFrameHeader> read_video_frame_header(ByteView frame) {
  const auto header = read_frame_header(frame);
  if (!header || header->kind != std::to_underlying(MessageKind::VideoFrame)) return std::nullopt;
  Reader reader(frame.subspan(kFrameHeaderSize));
  VideoFrameHeader video;
  Layout<Reader>{reader}(video);
  if (reader.failed()) return std::nullopt;
  return video;
}

Result<Bytes, CodecError> encode_message(const Message& message) {
  Writer writer(kind_of(message));
  std::visit(Layout<Writer>{writer}, message);
  return std::move(writer).finish();
}

Result<Message, CodecError> decode_message(std::uint8_t kind, ByteView payload) {
  Reader reader(payload);
  return decode_as(kind, reader);
}

Result<Message, CodecError> decode_message(std::uint8_t kind, Bytes&& frame,
                                           std::size_t payload_start) {
  Reader reader(frame, payload_start);
  return decode_as(kind, reader);
}

}  // namespace dorvik::proto
