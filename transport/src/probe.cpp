#include "transport/src/probe.h"

#include <gnutls/crypto.h>

#include "transport/src/address_codec.h"
#include "transport/src/gnutls.h"

namespace dorvik::transport {
namespace {

/// QUIC packets have one of the two highest bits set, and STUN messages begin with 0 or 1.
constexpr std::uint8_t kProbeMark = 0x2a;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kRememberedNumbers = 256;

using Aead = Handle<api_aead_cipher_hd_st, gnutls_aead_cipher_deinit>;

/// Runs GnuTLS's `encrypt` or `decrypt`, which take the same arguments.
std::optional<Bytes> apply_aead(decltype(gnutls_aead_cipher_encrypt)& operation,
                                const ProbeCipher::Key& key, std::uint64_t number, ByteView header,
                                ByteView input) {
  const gnutls_datum_t key_datum = datum_of(key);
  gnutls_aead_cipher_hd_t made = nullptr;
  if (gnutls_aead_cipher_init(&made, GNUTLS_CIPHER_AES_256_GCM, &key_datum) < 0) return {};
  const Aead aead(made);

  Bytes nonce(4);
  append_big_endian(nonce, number);
  Bytes output(input.size() + kTagSize);
  std::size_t size = output.size();
  if (operation(made, nonce.data(), nonce.size(), header.data(), header.size(), kTagSize,
                input.data(), input.size(), output.data(), &size) < 0) {
    return std::nullopt;
  }
  output.resize(size);
  return output;
}

}  // namespace

Bytes encode_probe(const Probe& probe) {
  Bytes plain = {static_cast<std::uint8_t>(probe.kind)};
  append(plain, probe.nonce);
  const std::size_t count = std::min(probe.addresses.size(), Probe::kMostAddresses);
  for (const auto& address : std::span(probe.addresses).first(count)) {
    append_address(plain, address);
  }
  return plain;
}

std::optional<Probe> parse_probe(ByteView plain) {
  if (plain.size() < 1 + sizeof(ProbeNonce)) return std::nullopt;
  Probe probe{.kind = Probe::Kind{plain.front()}};
  if (probe.kind != Probe::Kind::Ping && probe.kind != Probe::Kind::Pong) return std::nullopt;
  std::ranges::copy(plain.subspan(1, sizeof(ProbeNonce)), probe.nonce.begin());
  plain = plain.subspan(1 + sizeof(ProbeNonce));
  while (const auto address = take_address(plain)) probe.addresses.push_back(*address);
  if (!plain.empty() || probe.addresses.size() > Probe::kMostAddresses) return std::nullopt;
  return probe;
}

std::optional<SealedProbe> parse_sealed_probe(ByteView packet) {
  if (packet.size() < 2 || packet[0] != kProbeMark) return std::nullopt;
  const std::size_t number_at = 2 + packet[1];
  const std::size_t header_size = number_at + sizeof(std::uint64_t);
  if (packet.size() < header_size + kTagSize) return std::nullopt;
  return SealedProbe{.connection_id = packet.subspan(2, packet[1]),
                     .number = read_big_endian<std::uint64_t>(packet.subspan(number_at)),
                     .header = packet.first(header_size),
                     .sealed = packet.subspan(header_size)};
}

Bytes ProbeCipher::seal(ByteView connection_id, const Probe& probe) {
  const std::uint64_t number = next_number_++;
  Bytes packet = {kProbeMark, static_cast<std::uint8_t>(connection_id.size())};
  append(packet, connection_id);
  append_big_endian(packet, number);
  const auto sealed =
      apply_aead(gnutls_aead_cipher_encrypt, sending_, number, packet, encode_probe(probe));
  if (sealed) append(packet, *sealed);
  return packet;
}

std::optional<OpenedProbe> ProbeCipher::open(const SealedProbe& sealed) {
  const auto plain = apply_aead(gnutls_aead_cipher_decrypt, receiving_, sealed.number,
                                sealed.header, sealed.sealed);
  auto probe = plain ? parse_probe(*plain) : std::nullopt;
  if (!probe) return std::nullopt;
  const bool too_old = opened_.size() == kRememberedNumbers && sealed.number < *opened_.begin();
  const bool repeated = too_old || !opened_.insert(sealed.number).second;
  if (opened_.size() > kRememberedNumbers) opened_.erase(opened_.begin());
  return OpenedProbe{std::move(*probe), repeated};
}

}  // namespace dorvik::transport
