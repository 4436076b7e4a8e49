// Random bytes, hashing and comparing secrets. Safe on any thread.
#pragma once

#include <initializer_list>
#include <span>

#include "base/src/bytes.h"
#include "base/src/result.h"

namespace dorvik {

/// From the operating system's random source.
Result<> fill_random(std::span<std::uint8_t> bytes);

template <std::size_t N>
Result<ByteArray<N>> random_bytes() {
  ByteArray<N> bytes;
  if (const auto filled = fill_random(bytes); !filled) return fail(filled);
  return bytes;
}

inline Result<ByteArray<32>> random_32_bytes() { return random_bytes<32>(); }

/// The digest of the pieces, one after another.
ByteArray<32> sha256(std::initializer_list<ByteView> pieces);

/// Takes no longer or shorter for the place of the first difference.
bool constant_time_equal(ByteView a, ByteView b);

}  // namespace dorvik
