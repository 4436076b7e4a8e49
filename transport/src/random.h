// Unpredictable bytes for connection ids, tokens and nonces. Safe on any thread.
#pragma once

#include "base/src/crypto.h"
#include "base/src/log.h"

namespace dorvik::transport {

/// An endpoint binds only where the random source works, and one that works does not stop.
inline void randomize(std::span<std::uint8_t> bytes) {
  const auto filled = fill_random(bytes);
  if (!filled) Logger("dorvik_transport").fatal("no random bytes: {}", filled.error());
}

template <std::size_t N>
ByteArray<N> unpredictable() {
  ByteArray<N> bytes;
  randomize(bytes);
  return bytes;
}

}  // namespace dorvik::transport
