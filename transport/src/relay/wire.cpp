#include "transport/src/relay/wire.h"

#include "base/src/overloaded.h"

namespace dorvik::transport {
namespace {

enum Kind : std::uint8_t { kChallenge = 1, kProof, kWelcome, kPacket, kKeepAlive };

/// The kind, and the length of the body.
constexpr std::size_t kHeaderBytes = 3;
constexpr std::size_t kNodeIdBytes = 32;

constexpr std::string_view kProofPurpose = "dorvik relay proof 1";

/// Every frame's body is at most two pieces.
using Body = std::pair<ByteView, ByteView>;

Body body_of(const RelayFrame& frame) {
  return match(
      frame, [](const RelayChallenge& challenge) { return Body(challenge.nonce, {}); },
      [](const RelayProof& proof) { return Body(proof.node.bytes, proof.signature); },
      [](const RelayPacket& packet) { return Body(packet.peer.bytes, packet.payload); },
      [](const auto&) { return Body(); });
}

bool is_packet_size(std::size_t bytes) { return bytes > 0 && bytes <= kMaxRelayPacketBytes; }

std::optional<RelayFrame> read_body(std::uint8_t kind, ByteView body) {
  if (body.empty() && kind == kWelcome) return RelayWelcome{};
  if (body.empty() && kind == kKeepAlive) return RelayKeepAlive{};
  if (body.size() < kNodeIdBytes) return std::nullopt;

  const ByteArray<32> head = *to_byte_array<32>(body.first(kNodeIdBytes));
  const ByteView rest = body.subspan(kNodeIdBytes);
  if (kind == kChallenge && rest.empty()) return RelayChallenge{head};
  if (kind == kPacket && is_packet_size(rest.size())) return RelayPacket{NodeId{head}, rest};
  if (const auto signature = to_byte_array<64>(rest); signature && kind == kProof) {
    return RelayProof{NodeId{head}, *signature};
  }
  return std::nullopt;
}

Bytes signed_text(const RelayChallenge& challenge, const ChannelBinding& binding) {
  Bytes text = to_bytes(bytes_of(kProofPurpose));
  append(text, binding);
  append(text, challenge.nonce);
  return text;
}

}  // namespace

void append_relay_frame(Bytes& message, const RelayFrame& frame) {
  const auto [head, rest] = body_of(frame);
  message.push_back(static_cast<std::uint8_t>(kChallenge + frame.index()));
  append_big_endian(message, static_cast<std::uint16_t>(head.size() + rest.size()));
  append(message, head);
  append(message, rest);
}

Result<RelayFrame> take_relay_frame(ByteView& message) {
  if (message.size() < kHeaderBytes) return fail("truncated relay frame");
  const std::uint8_t kind = message[0];
  const std::size_t length = read_big_endian<std::uint16_t>(message.subspan(1));
  if (message.size() < kHeaderBytes + length) return fail("truncated relay frame");

  const auto frame = read_body(kind, message.subspan(kHeaderBytes, length));
  if (!frame) return fail("bad relay frame of kind {} and {} bytes", kind, length);
  message = message.subspan(kHeaderBytes + length);
  return *frame;
}

RelayProof make_relay_proof(const SecretKey& key, const RelayChallenge& challenge,
                            const ChannelBinding& binding) {
  return {key.node_id(), key.sign(signed_text(challenge, binding))};
}

bool verify_relay_proof(const RelayProof& proof, const RelayChallenge& challenge,
                        const ChannelBinding& binding) {
  return proof.node.verify(signed_text(challenge, binding), proof.signature);
}

bool RelayOutbox::push(const RelayFrame& frame) {
  const auto* packet = std::get_if<RelayPacket>(&frame);
  if (packet && !is_packet_size(packet->payload.size())) return false;

  const auto [head, rest] = body_of(frame);
  const std::size_t bytes = kHeaderBytes + head.size() + rest.size();
  if (messages_.empty() || messages_.back().size() + bytes > kMaxRelayMessageBytes) {
    if (messages_.size() == kMaxMessages) return false;
    messages_.emplace_back().reserve(kMaxRelayMessageBytes);
  }
  append_relay_frame(messages_.back(), frame);
  return true;
}

std::optional<Bytes> RelayOutbox::take_message() {
  if (messages_.empty()) return std::nullopt;
  std::optional message(std::move(messages_.front()));
  messages_.pop_front();
  return message;
}

}  // namespace dorvik::transport
