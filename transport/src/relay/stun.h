// STUN binding messages (RFC 8489), by which a relay tells an endpoint its public UDP address.
// Pure functions.
#pragma once

#include <optional>

#include "base/src/address.h"
#include "base/src/bytes.h"

namespace dorvik::transport {

/// Random, so that only who has seen the request can answer it.
using StunTransaction = ByteArray<12>;

struct BindingResponse {
  StunTransaction transaction{};
  /// Where the request came from, as the relay saw it.
  SocketAddress address;

  bool operator==(const BindingResponse&) const = default;
};

Bytes write_binding_request(const StunTransaction& transaction);
std::optional<StunTransaction> read_binding_request(ByteView packet);

Bytes write_binding_response(const BindingResponse& response);

/// Nothing for any other packet, so it also tells a response from QUIC on the same socket.
std::optional<BindingResponse> read_binding_response(ByteView packet);

}  // namespace dorvik::transport
