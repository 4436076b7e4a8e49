#include "proto/src/fragment.h"

#include <algorithm>

namespace dorvik::proto {
namespace {

constexpr std::uint8_t kFragmentMarker = 0;

}  // namespace

std::string to_text(const FragmentError& error) {
  return fmt::format("a {}-byte frame needs too many {}-byte datagrams", error.frame_size,
                     error.datagram_size);
}

Result<std::vector<Bytes>, FragmentError> fragment_frame(ByteView frame, std::uint32_t message_id,
                                                         std::size_t datagram_size) {
  const std::unexpected refusal(FragmentError{frame.size(), datagram_size});
  if (datagram_size <= kFragmentHeaderSize) return refusal;
  const std::size_t chunk_size = datagram_size - kFragmentHeaderSize;
  const std::size_t count = frame.empty() ? 1 : (frame.size() - 1) / chunk_size + 1;
  if (count > kMostFragments) return refusal;

  std::vector<Bytes> datagrams(count);
  for (std::uint16_t index = 0; Bytes & datagram : datagrams) {
    const ByteView chunk = frame.first(std::min(chunk_size, frame.size()));
    frame = frame.subspan(chunk.size());
    datagram.reserve(kFragmentHeaderSize + chunk.size());
    append_big_endian(datagram, kFragmentMarker);
    append_big_endian(datagram, message_id);
    append_big_endian(datagram, index++);
    append_big_endian(datagram, static_cast<std::uint16_t>(count));
    append(datagram, chunk);
  }
  return datagrams;
}

std::optional<Fragment> read_fragment(ByteView datagram) {
  if (datagram.size() < kFragmentHeaderSize || datagram[0] != kFragmentMarker) return std::nullopt;
  return Fragment{
      .message_id = read_big_endian<std::uint32_t>(datagram.subspan(1)),
      .index = read_big_endian<std::uint16_t>(datagram.subspan(5)),
      .count = read_big_endian<std::uint16_t>(datagram.subspan(7)),
      .chunk = datagram.subspan(kFragmentHeaderSize),
  };
}

}  // namespace dorvik::proto
