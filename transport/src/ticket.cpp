#include "transport/src/ticket.h"

#include "transport/src/address_codec.h"

namespace dorvik::transport {
namespace {

/// The digit is the version.
constexpr std::string_view kPrefix = "dv1";
constexpr std::string_view kBase32 = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::uint8_t kRelayTag = 1;
/// Far above any real ticket; it bounds what a link can make us dial.
constexpr std::size_t kLongestTicket = 2048;

std::string base32_text(ByteView bytes) {
  std::string text;
  unsigned held = 0;
  int bits = 0;
  for (const std::uint8_t byte : bytes) {
    held = held << 8 | byte;
    for (bits += 8; bits >= 5; bits -= 5) text += kBase32[held >> (bits - 5) & 31];
  }
  if (bits > 0) text += kBase32[held << (5 - bits) & 31];
  return text;
}

std::optional<Bytes> parse_base32(std::string_view text) {
  Bytes bytes;
  unsigned held = 0;
  int bits = 0;
  for (const char digit : text) {
    const std::size_t value = kBase32.find(digit);
    if (value == kBase32.npos) return std::nullopt;
    held = held << 5 | value;
    for (bits += 5; bits >= 8; bits -= 8) bytes.push_back(held >> (bits - 8) & 0xFF);
  }
  return bytes;
}

std::optional<Url> take_relay(ByteView& bytes) {
  constexpr std::size_t kHeader = 1 + sizeof(std::uint16_t);
  if (bytes.size() < kHeader || bytes.front() != kRelayTag) return std::nullopt;
  const std::size_t length = read_big_endian<std::uint16_t>(bytes.subspan(1));
  if (bytes.size() < kHeader + length) return std::nullopt;
  auto url = parse_url(chars_of(bytes.subspan(kHeader, length)));
  if (!url || url->scheme != "https") return std::nullopt;
  bytes = bytes.subspan(kHeader + length);
  return std::move(*url);
}

std::optional<NodeAddress> decode(ByteView bytes) {
  NodeAddress address;
  if (bytes.size() < address.id.bytes.size()) return std::nullopt;
  std::ranges::copy(bytes.first(address.id.bytes.size()), address.id.bytes.begin());
  bytes = bytes.subspan(address.id.bytes.size());
  while (const auto direct = take_address(bytes)) address.direct.insert(*direct);
  while (auto relay = take_relay(bytes)) address.relays.insert(std::move(*relay));
  return address;
}

}  // namespace

std::string ticket_text(const NodeAddress& address) {
  Bytes bytes = to_bytes(address.id.bytes);
  for (const SocketAddress& direct : address.direct) append_address(bytes, direct);
  for (const Url& relay : address.relays) {
    bytes.push_back(kRelayTag);
    append_big_endian(bytes, static_cast<std::uint16_t>(relay.text.size()));
    append(bytes, bytes_of(relay.text));
  }
  return std::string(kPrefix) + base32_text(bytes);
}

Result<NodeAddress> parse_ticket(std::string_view text) {
  if (!text.starts_with(kPrefix)) return fail("not a ticket of a known version");
  if (text.size() > kLongestTicket) return fail("the ticket is too long");
  auto address = decode(parse_base32(text.substr(kPrefix.size())).value_or(Bytes{}));
  // Writing it again shows up left-over bytes and bits, repeats and a wrong order alike.
  if (!address || ticket_text(*address) != text) return fail("the ticket is damaged");
  return std::move(*address);
}

}  // namespace dorvik::transport
