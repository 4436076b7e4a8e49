// Tells a new packet of the peer's from a copy of one read before. ngtcp2 opens a copy as it opens
// the first, and then discards it without saying so. For the thread that reads the session.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/src/bytes.h"

namespace dorvik::transport {

class ReceivedPackets {
 public:
  /// `header` is what the seal of a packet that has just been opened covers: its header after
  /// header protection came off, which ends in the packet number. False for a copy, and for a
  /// packet too far behind the newest to tell.
  bool take(ByteView header) {
    if (header.empty()) return false;
    const std::uint8_t first = header[0];
    const std::size_t length = (first & kNumberLengthBits) + 1;
    if (header.size() < length) return false;
    std::uint64_t truncated = 0;
    for (const std::uint8_t byte : header.last(length)) truncated = truncated << 8 | byte;
    Space& space = spaces_[space_of(first)];
    return space.take(space.expand(truncated, 8 * length));
  }

 private:
  static constexpr std::uint8_t kNumberLengthBits = 0x03;
  static constexpr std::uint8_t kLongHeader = 0x80;
  static constexpr int kLongTypeShift = 4;
  static constexpr std::uint8_t kLongTypeBits = 0x03;
  static constexpr std::uint64_t kLargestNumber = std::uint64_t{1} << 62;

  /// Each packet number space counts from 0 on its own.
  struct Space {
    std::optional<std::uint64_t> newest;
    /// Bit n: the packet numbered `newest` - n has come.
    std::uint64_t seen = 0;

    /// The whole packet number nearest the next one expected, as RFC 9000 decodes it.
    std::uint64_t expand(std::uint64_t truncated, std::size_t bits) const {
      const std::uint64_t expected = newest ? *newest + 1 : 0;
      const std::uint64_t window = std::uint64_t{1} << bits;
      const std::uint64_t candidate = (expected & ~(window - 1)) | truncated;
      if (candidate + window / 2 <= expected && candidate + window < kLargestNumber) {
        return candidate + window;
      }
      if (candidate > expected + window / 2 && candidate >= window) return candidate - window;
      return candidate;
    }

    bool take(std::uint64_t number) {
      constexpr std::uint64_t kRemembered = 64;
      if (!newest || number > *newest) {
        const std::uint64_t ahead = newest ? number - *newest : kRemembered;
        seen = ahead >= kRemembered ? 1 : seen << ahead | 1;
        newest = number;
        return true;
      }
      const std::uint64_t behind = *newest - number;
      const std::uint64_t bit = behind < kRemembered ? std::uint64_t{1} << behind : 0;
      if (bit == 0 || (seen & bit) != 0) return false;
      seen |= bit;
      return true;
    }
  };

  /// Initial and Handshake packets have spaces of their own; 0-RTT and 1-RTT share the last.
  static std::size_t space_of(std::uint8_t first) {
    if ((first & kLongHeader) == 0) return 2;
    switch ((first >> kLongTypeShift) & kLongTypeBits) {
      case 0:
        return 0;
      case 2:
        return 1;
      default:
        return 2;
    }
  }

  std::array<Space, 3> spaces_{};
};

}  // namespace dorvik::transport
