// The connection ids that we hand out, by which a packet finds its connection.
#pragma once

#include <optional>

#include <ngtcp2/ngtcp2.h>

#include "transport/src/random.h"

namespace dorvik::transport {

/// What all the ids of one connection begin with. The rest of each is random.
using ConnectionKey = ByteArray<8>;
inline constexpr std::size_t kConnectionIdSize = 12;

inline ByteView bytes_in(const ngtcp2_cid& id) { return {id.data, id.datalen}; }

inline ngtcp2_cid random_connection_id() {
  ngtcp2_cid id{.datalen = kConnectionIdSize};
  randomize({id.data, id.datalen});
  return id;
}

inline ngtcp2_cid new_connection_id(const ConnectionKey& key) {
  ngtcp2_cid id = random_connection_id();
  std::ranges::copy(key, id.data);
  return id;
}

inline std::optional<ConnectionKey> key_of(ByteView id) {
  if (id.size() != kConnectionIdSize) return std::nullopt;
  return to_byte_array<sizeof(ConnectionKey)>(id.first(sizeof(ConnectionKey)));
}

}  // namespace dorvik::transport
