#include "transport/src/address_codec.h"

namespace dorvik::transport {
namespace {

namespace ip = boost::asio::ip;

constexpr std::uint8_t kIpv4 = 4;
constexpr std::uint8_t kIpv6 = 6;

template <typename Ip>
std::optional<SocketAddress> take_tagged(ByteView& bytes) {
  typename Ip::bytes_type ip;
  constexpr std::size_t kPortAt = 1 + sizeof ip;
  if (bytes.size() < kPortAt + sizeof(std::uint16_t)) return std::nullopt;
  std::ranges::copy(bytes.subspan(1, ip.size()), ip.begin());
  const auto port = read_big_endian<std::uint16_t>(bytes.subspan(kPortAt));
  bytes = bytes.subspan(kPortAt + sizeof port);
  return SocketAddress{unmapped(Ip(ip)), port};
}

}  // namespace

void append_address(Bytes& to, const SocketAddress& address) {
  const IpAddress ip = unmapped(address.ip);
  if (ip.is_v4()) {
    to.push_back(kIpv4);
    append(to, ip.to_v4().to_bytes());
  } else {
    to.push_back(kIpv6);
    append(to, ip.to_v6().to_bytes());
  }
  append_big_endian(to, address.port);
}

std::optional<SocketAddress> take_address(ByteView& bytes) {
  if (bytes.empty()) return std::nullopt;
  if (bytes.front() == kIpv4) return take_tagged<ip::address_v4>(bytes);
  if (bytes.front() == kIpv6) return take_tagged<ip::address_v6>(bytes);
  return std::nullopt;
}

}  // namespace dorvik::transport
