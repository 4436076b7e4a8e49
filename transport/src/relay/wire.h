// What an endpoint and a relay say to each other: frames, packed into WebSocket messages.
// docs/protocol.md has the bytes. Pure functions.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <variant>

#include "base/src/bytes.h"
#include "base/src/result.h"
#include "transport/src/identity.h"

namespace dorvik::transport {

/// More than any QUIC packet that would fit an Ethernet frame.
inline constexpr std::size_t kMaxRelayPacketBytes = 1500;

/// With its WebSocket header, a message fits one TLS record.
inline constexpr std::size_t kMaxRelayMessageBytes = 16000;

/// A value that only the two ends of one TLS connection know (RFC 9266).
using ChannelBinding = ByteArray<32>;

/// The relay's first frame.
struct RelayChallenge {
  ByteArray<32> nonce{};
};

/// The endpoint's first frame.
struct RelayProof {
  NodeId node;
  Signature signature{};
};

/// The relay has taken the proof.
struct RelayWelcome {};

struct RelayPacket {
  /// The receiver on the way to the relay, the sender on the way from it.
  NodeId peer;
  /// A view of the bytes that the frame was read from.
  ByteView payload;
};

/// Sent by the endpoint, and returned by the relay.
struct RelayKeepAlive {};

/// In the order of their kind bytes.
using RelayFrame =
    std::variant<RelayChallenge, RelayProof, RelayWelcome, RelayPacket, RelayKeepAlive>;

void append_relay_frame(Bytes& message, const RelayFrame& frame);

/// Takes one frame off the front of `message`.
Result<RelayFrame> take_relay_frame(ByteView& message);

/// A proof is good on one connection only, so not even the relay can use it anywhere else.
RelayProof make_relay_proof(const SecretKey& key, const RelayChallenge& challenge,
                            const ChannelBinding& binding);
bool verify_relay_proof(const RelayProof& proof, const RelayChallenge& challenge,
                        const ChannelBinding& binding);

/// The frames that wait to be written, packed into as few messages as will hold them.
class RelayOutbox {
 public:
  /// A tenth of a second of the fastest video. What is dropped beyond it tells QUIC to slow down.
  static constexpr std::size_t kMaxMessages = 32;

  /// False, and the frame is dropped, when there is no room or its packet is empty or too large.
  bool push(const RelayFrame& frame);

  std::optional<Bytes> take_message();

 private:
  std::deque<Bytes> messages_;
};

}  // namespace dorvik::transport
