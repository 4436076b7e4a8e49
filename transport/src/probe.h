// Path probes: the small sealed packets, beside QUIC's own, with which the two ends of a connection
// trade addresses, punch through NATs and prove that a route leads to the other.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "base/src/address.h"
#include "base/src/bytes.h"

namespace dorvik::transport {

using ProbeNonce = ByteArray<8>;

struct Probe {
  enum class Kind : std::uint8_t { Ping = 1, Pong = 2 };
  static constexpr std::size_t kMostAddresses = 16;

  Kind kind = Kind::Ping;
  /// Random in a ping; its pong repeats it.
  ProbeNonce nonce{};
  /// Where the sender may be reached directly.
  std::vector<SocketAddress> addresses;

  bool operator==(const Probe&) const = default;
};

Bytes encode_probe(const Probe& probe);
std::optional<Probe> parse_probe(ByteView plain);

/// A probe as it travels. The views point into the packet.
struct SealedProbe {
  /// The QUIC connection id of the receiver.
  ByteView connection_id;
  std::uint64_t number = 0;
  /// All that precedes `sealed`.
  ByteView header;
  ByteView sealed;
};

/// Nothing for a packet that is no probe, such as any of QUIC or STUN.
std::optional<SealedProbe> parse_sealed_probe(ByteView packet);

struct OpenedProbe {
  Probe probe;
  /// It may have been opened before, so anybody can have sent it.
  bool repeated = false;
};

/// Seals the probes of one end of a connection, and opens those of the other.
class ProbeCipher {
 public:
  using Key = ByteArray<32>;

  ProbeCipher(const Key& sending, const Key& receiving)
      : sending_(sending), receiving_(receiving) {}

  Bytes seal(ByteView connection_id, const Probe& probe);
  /// Nothing for a forged or malformed probe.
  std::optional<OpenedProbe> open(const SealedProbe& sealed);

 private:
  Key sending_;
  Key receiving_;
  std::uint64_t next_number_ = 0;
  /// The highest numbers opened. Routes differ in speed, so probes overtake each other.
  std::set<std::uint64_t> opened_;
};

}  // namespace dorvik::transport
