#include "transport/src/relay/stun.h"

namespace dorvik::transport {
namespace {

namespace ip = boost::asio::ip;

constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingSuccess = 0x0101;
constexpr std::uint16_t kXorMappedAddress = 0x0020;
constexpr std::uint16_t kFamilyIpv4 = 1;
constexpr std::uint16_t kFamilyIpv6 = 2;
constexpr std::uint32_t kMagicCookie = 0x2112a442;

/// Type, length of the attributes, cookie, transaction.
constexpr std::size_t kHeaderBytes = 20;
constexpr std::size_t kCookieOffset = 4;
constexpr std::size_t kTransactionOffset = 8;
/// Two 16-bit numbers begin an attribute (type, length), and an address (family, port).
constexpr std::size_t kPairBytes = 4;

Bytes write_header(std::uint16_t type, std::size_t attribute_bytes,
                   const StunTransaction& transaction) {
  Bytes packet;
  append_big_endian(packet, type);
  append_big_endian(packet, static_cast<std::uint16_t>(attribute_bytes));
  append_big_endian(packet, kMagicCookie);
  append(packet, transaction);
  return packet;
}

std::optional<StunTransaction> read_header(std::uint16_t type, ByteView packet) {
  if (packet.size() < kHeaderBytes || packet.size() % 4 != 0 ||
      read_big_endian<std::uint16_t>(packet) != type ||
      read_big_endian<std::uint16_t>(packet.subspan(2)) != packet.size() - kHeaderBytes ||
      read_big_endian<std::uint32_t>(packet.subspan(kCookieOffset)) != kMagicCookie) {
    return std::nullopt;
  }
  return to_byte_array<12>(packet.first(kHeaderBytes).subspan(kTransactionOffset));
}

/// Ports and addresses travel XORed with the header, which hides them from NATs that rewrite
/// whatever looks like one. Masking twice gives them back.
std::uint16_t masked(std::uint16_t port) { return port ^ (kMagicCookie >> 16); }

Bytes masked(ByteView address, ByteView header) {
  Bytes bytes = to_bytes(address);
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] ^= header[kCookieOffset + at];
  return bytes;
}

std::optional<SocketAddress> read_address(ByteView value, ByteView header) {
  if (value.size() != kPairBytes + 4 && value.size() != kPairBytes + 16) return std::nullopt;
  const std::uint8_t family = value[1];
  const std::uint16_t port = masked(read_big_endian<std::uint16_t>(value.subspan(2)));
  const Bytes address = masked(value.subspan(kPairBytes), header);
  if (const auto v4 = to_byte_array<4>(address); v4 && family == kFamilyIpv4) {
    return SocketAddress{ip::address_v4(*v4), port};
  }
  if (const auto v6 = to_byte_array<16>(address); v6 && family == kFamilyIpv6) {
    return SocketAddress{ip::address_v6(*v6), port};
  }
  return std::nullopt;
}

}  // namespace

Bytes write_binding_request(const StunTransaction& transaction) {
  return write_header(kBindingRequest, 0, transaction);
}

std::optional<StunTransaction> read_binding_request(ByteView packet) {
  return read_header(kBindingRequest, packet);
}

Bytes write_binding_response(const BindingResponse& response) {
  const IpAddress ip = unmapped(response.address.ip);
  const Bytes address =
      ip.is_v4() ? to_bytes(ip.to_v4().to_bytes()) : to_bytes(ip.to_v6().to_bytes());
  const auto value_bytes = static_cast<std::uint16_t>(kPairBytes + address.size());

  Bytes packet = write_header(kBindingSuccess, kPairBytes + value_bytes, response.transaction);
  append_big_endian(packet, kXorMappedAddress);
  append_big_endian(packet, value_bytes);
  append_big_endian(packet, ip.is_v4() ? kFamilyIpv4 : kFamilyIpv6);
  append_big_endian(packet, masked(response.address.port));
  append(packet, masked(address, packet));
  return packet;
}

std::optional<BindingResponse> read_binding_response(ByteView packet) {
  const auto transaction = read_header(kBindingSuccess, packet);
  if (!transaction) return std::nullopt;
  for (ByteView rest = packet.subspan(kHeaderBytes); !rest.empty();) {
    const auto type = read_big_endian<std::uint16_t>(rest);
    const std::size_t length = read_big_endian<std::uint16_t>(rest.subspan(2));
    const std::size_t padded_length = (length + 3) / 4 * 4;
    if (kPairBytes + padded_length > rest.size()) break;
    if (type == kXorMappedAddress) {
      const auto address = read_address(rest.subspan(kPairBytes, length), packet);
      if (!address) break;
      return BindingResponse{*transaction, *address};
    }
    rest = rest.subspan(kPairBytes + padded_length);
  }
  return std::nullopt;
}

}  // namespace dorvik::transport
