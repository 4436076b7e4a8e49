// Raw bytes and their text forms. Safe on any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvik {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
template <std::size_t N>
using ByteArray = std::array<std::uint8_t, N>;

inline ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view chars_of(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes to_bytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

/// Nothing unless there are exactly N bytes.
template <std::size_t N>
std::optional<ByteArray<N>> to_byte_array(ByteView bytes) {
  if (bytes.size() != N) return std::nullopt;
  ByteArray<N> array;
  std::ranges::copy(bytes, array.begin());
  return array;
}

void append(Bytes& to, ByteView bytes);

template <std::unsigned_integral T>
void append_big_endian(Bytes& to, T value) {
  for (std::size_t byte = sizeof(T); byte-- > 0;) {
    to.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
  }
}

/// The number at the front of `bytes`, which the caller has checked to be long enough.
template <std::unsigned_integral T>
T read_big_endian(ByteView bytes) {
  T value = 0;
  for (const std::uint8_t byte : bytes.first<sizeof(T)>())
    value = static_cast<T>(value << 8 | byte);
  return value;
}

/// Two lower-case digits a byte.
std::string hex_text(ByteView bytes);

/// Takes digits of either case and nothing else.
std::optional<Bytes> parse_hex(std::string_view text);

/// The standard alphabet, padded.
std::string base64_text(ByteView bytes);

/// Takes only what `base64_text` writes.
std::optional<Bytes> parse_base64(std::string_view text);

}  // namespace dorvik
