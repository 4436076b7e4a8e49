#include "transport/src/attempt.h"

#include <ngtcp2/ngtcp2_crypto.h>

#include "base/src/overloaded.h"
#include "base/src/socket.h"
#include "transport/src/connection_id.h"
#include "transport/src/timestamp.h"

namespace dorvik::transport {
namespace {

constexpr std::uint32_t kVersion = NGTCP2_PROTO_VER_V1;
constexpr Duration kTokenLife = 10s;

/// The packet that `write(buffer, size)` makes; empty if it fails.
Bytes packet_from(auto write) {
  Bytes packet(kPacketSize);
  packet.resize(std::max<ngtcp2_ssize>(write(packet.data(), packet.size()), 0));
  return packet;
}

Arrival arrival_over(const Route& route) {
  return match(
      route, [](const DirectRoute& direct) -> Arrival { return DirectArrival{direct.remote}; },
      [](const RelayRoute& relayed) -> Arrival {
        return RelayArrival{relayed.relay, relayed.peer};
      });
}

}  // namespace

std::optional<Attempt> Doorkeeper::read(const Route& route, ByteView packet, Instant now) const {
  ngtcp2_pkt_hd header;
  if (ngtcp2_accept(&header, packet.data(), packet.size()) != 0 || header.version != kVersion) {
    return std::nullopt;
  }
  Attempt attempt{.route = route,
                  .arrival = arrival_over(route),
                  .destination = header.dcid,
                  .source = header.scid,
                  .packets = {to_bytes(packet)}};
  // Any other token is one that a session sent only to arm its loss timer, and proves nothing.
  const ByteView token(header.token.base, header.token.len);
  const bool answers_retry = !token.empty() && token.front() == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY;
  if (answers_retry && !validate(attempt, token, now)) return std::nullopt;
  return attempt;
}

bool Doorkeeper::validate(Attempt& attempt, ByteView token, Instant now) const {
  auto* direct = std::get_if<DirectArrival>(&attempt.arrival);
  if (!direct) return false;
  const SystemAddress address(direct->address);
  ngtcp2_cid original;
  if (ngtcp2_crypto_verify_retry_token(&original, token.data(), token.size(), token_secret_.data(),
                                       token_secret_.size(), kVersion, &address.any, address.size(),
                                       &attempt.destination, nanos(kTokenLife),
                                       timestamp(now)) != 0) {
    return false;
  }
  direct->validated = true;
  attempt.token = to_bytes(token);
  attempt.original_destination = original;
  return true;
}

std::optional<Bytes> Doorkeeper::retry_packet(const Attempt& attempt, Instant now) const {
  const auto* direct = std::get_if<DirectArrival>(&attempt.arrival);
  if (!direct || direct->validated) return std::nullopt;
  const SystemAddress address(direct->address);
  const ngtcp2_cid next_destination = random_connection_id();
  ByteArray<NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> token;
  const ngtcp2_ssize token_size = ngtcp2_crypto_generate_retry_token(
      token.data(), token_secret_.data(), token_secret_.size(), kVersion, &address.any,
      address.size(), &next_destination, &attempt.destination, timestamp(now));
  if (token_size < 0) return std::nullopt;
  return packet_from([&](std::uint8_t* buffer, std::size_t size) {
    return ngtcp2_crypto_write_retry(buffer, size, kVersion, &attempt.source, &next_destination,
                                     &attempt.destination, token.data(), token_size);
  });
}

Bytes refusal_packet(const Attempt& attempt) {
  return packet_from([&](std::uint8_t* buffer, std::size_t size) {
    return ngtcp2_crypto_write_connection_close(buffer, size, kVersion, &attempt.source,
                                                &attempt.destination, NGTCP2_CONNECTION_REFUSED,
                                                nullptr, 0);
  });
}

Bytes version_negotiation_packet(const ngtcp2_version_cid& header) {
  return packet_from([&](std::uint8_t* buffer, std::size_t size) {
    return ngtcp2_pkt_write_version_negotiation(buffer, size, unpredictable<1>().front(),
                                                header.scid, header.scidlen, header.dcid,
                                                header.dcidlen, &kVersion, 1);
  });
}

}  // namespace dorvik::transport
