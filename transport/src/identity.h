// Who a node is: an Ed25519 key pair whose public half is its name. Safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/bytes.h"
#include "base/src/result.h"

namespace dorvik::transport {

using Signature = ByteArray<64>;

/// A node's public key.
struct NodeId {
  ByteArray<32> bytes{};

  /// Whether this node signed `message`.
  bool verify(ByteView message, const Signature& signature) const;

  auto operator<=>(const NodeId&) const = default;
};

/// 64 lower-case hexadecimal digits.
std::string to_text(const NodeId& id);

/// Takes only what `to_text` writes.
std::optional<NodeId> parse_node_id(std::string_view text);

class SecretKey {
 public:
  /// Any 32 bytes are a key.
  explicit SecretKey(const ByteArray<32>& seed);
  static Result<SecretKey> generate();

  const ByteArray<32>& seed() const { return seed_; }
  const NodeId& node_id() const { return id_; }

  /// The key also signs TLS handshakes, so a message must begin with a text that names its purpose.
  Signature sign(ByteView message) const;

 private:
  ByteArray<32> seed_;
  NodeId id_;
};

}  // namespace dorvik::transport
