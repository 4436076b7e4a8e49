// A connection attempt before any handshake work, and the answers that keep no state.
#pragma once

#include <vector>

#include <ngtcp2/ngtcp2.h>

#include "base/src/clock.h"
#include "transport/src/endpoint.h"
#include "transport/src/route.h"

namespace dorvik::transport {

struct Attempt {
  Route route;
  Arrival arrival;
  /// The id that the peer's first packets are addressed to, and the peer's own.
  ngtcp2_cid destination;
  ngtcp2_cid source;
  /// What a peer that answered our Retry brought back: the token, and the id it began with.
  Bytes token;
  std::optional<ngtcp2_cid> original_destination;
  /// A long ClientHello takes more than one.
  std::vector<Bytes> packets;
};

/// Reads first packets, and issues and checks the tokens with which a peer proves its address.
class Doorkeeper {
 public:
  explicit Doorkeeper(const ByteArray<32>& token_secret) : token_secret_(token_secret) {}

  /// Nothing unless `packet` can open a connection and any Retry token in it is good.
  std::optional<Attempt> read(const Route& route, ByteView packet, Instant now) const;

  /// Nothing unless the attempt came from an address that is not validated yet.
  std::optional<Bytes> retry_packet(const Attempt& attempt, Instant now) const;

 private:
  bool validate(Attempt& attempt, ByteView token, Instant now) const;

  ByteArray<32> token_secret_;
};

Bytes refusal_packet(const Attempt& attempt);

/// Tells a peer that tried another version of QUIC that we speak version 1.
Bytes version_negotiation_packet(const ngtcp2_version_cid& header);

}  // namespace dorvik::transport
