// Cuts a frame into datagrams, so that a lost one costs only that frame. Safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/result.h"

namespace dorvik::proto {

inline constexpr std::size_t kFragmentHeaderSize = 9;
inline constexpr std::size_t kMostFragments = 4096;

struct FragmentError {
  std::size_t frame_size = 0;
  std::size_t datagram_size = 0;
};

std::string to_text(const FragmentError& error);

/// The datagrams in index order, none larger than `datagram_size`.
Result<std::vector<Bytes>, FragmentError> fragment_frame(ByteView frame, std::uint32_t message_id,
                                                         std::size_t datagram_size);

struct Fragment {
  std::uint32_t message_id = 0;
  std::uint16_t index = 0;
  std::uint16_t count = 0;
  /// Points into the datagram.
  ByteView chunk;
};

/// Nothing for a datagram without the marker or a whole header. Index and count are not checked.
std::optional<Fragment> read_fragment(ByteView datagram);

}  // namespace dorvik::proto
