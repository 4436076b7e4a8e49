#include "transport/src/identity.h"

#include "base/src/crypto.h"
#include "base/src/log.h"
#include "transport/src/gnutls.h"

namespace dorvik::transport {
namespace {

const Logger kLog("dorvik_transport");

/// What precedes the seed in the PKCS#8 form of an Ed25519 key (RFC 8410).
constexpr ByteArray<16> kPkcs8Prefix = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                        0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};

using Signer = Handle<gnutls_privkey_st, gnutls_privkey_deinit>;

/// For calls that no input can make fail.
void require(int status) {
  if (status < 0) kLog.fatal("Ed25519 is not usable: {}", gnutls_strerror(status));
}

Bytes take_bytes(gnutls_datum_t datum) {
  Bytes bytes(datum.data, datum.data + datum.size);
  gnutls_free(datum.data);
  return bytes;
}

PublicKey new_public_key() {
  gnutls_pubkey_t key = nullptr;
  require(gnutls_pubkey_init(&key));
  return PublicKey(key);
}

Signer signer_for(const ByteArray<32>& seed) {
  gnutls_privkey_t signer = nullptr;
  require(gnutls_privkey_init(&signer));
  require(gnutls_privkey_import_x509(signer, import_private_key(seed).release(),
                                     GNUTLS_PRIVKEY_IMPORT_AUTO_RELEASE));
  return Signer(signer);
}

NodeId public_half(const ByteArray<32>& seed) {
  const PublicKey key = new_public_key();
  require(gnutls_pubkey_import_privkey(key.get(), signer_for(seed).get(), 0, 0));
  return node_id_of(key.get()).value();
}

}  // namespace

PrivateKey import_private_key(const ByteArray<32>& seed) {
  ByteArray<kPkcs8Prefix.size() + 32> der;
  std::ranges::copy(seed, std::ranges::copy(kPkcs8Prefix, der.begin()).out);
  const gnutls_datum_t datum = datum_of(der);
  gnutls_x509_privkey_t key = nullptr;
  require(gnutls_x509_privkey_init(&key));
  require(gnutls_x509_privkey_import_pkcs8(key, &datum, GNUTLS_X509_FMT_DER, nullptr,
                                           GNUTLS_PKCS_PLAIN));
  return PrivateKey(key);
}

std::optional<NodeId> node_id_of(gnutls_pubkey_t key) {
  gnutls_datum_t point{};
  if (gnutls_pubkey_get_pk_algorithm(key, nullptr) != GNUTLS_PK_EDDSA_ED25519 ||
      gnutls_pubkey_export_ecc_raw(key, nullptr, &point, nullptr) < 0) {
    return std::nullopt;
  }
  const auto bytes = to_byte_array<32>(take_bytes(point));
  if (!bytes) return std::nullopt;
  return NodeId{*bytes};
}

bool NodeId::verify(ByteView message, const Signature& signature) const {
  const PublicKey key = new_public_key();
  const gnutls_datum_t point = datum_of(bytes);
  const gnutls_datum_t data = datum_of(message);
  const gnutls_datum_t proof = datum_of(signature);
  return gnutls_pubkey_import_ecc_raw(key.get(), GNUTLS_ECC_CURVE_ED25519, &point, nullptr) >= 0 &&
         gnutls_pubkey_verify_data2(key.get(), GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &proof) >= 0;
}

std::string to_text(const NodeId& id) { return hex_text(id.bytes); }

std::optional<NodeId> parse_node_id(std::string_view text) {
  const auto bytes = to_byte_array<32>(parse_hex(text).value_or(Bytes{}));
  if (!bytes || hex_text(*bytes) != text) return std::nullopt;
  return NodeId{*bytes};
}

SecretKey::SecretKey(const ByteArray<32>& seed) : seed_(seed), id_(public_half(seed)) {}

Result<SecretKey> SecretKey::generate() {
  const auto seed = random_32_bytes();
  if (!seed) return fail(seed);
  return SecretKey(*seed);
}

Signature SecretKey::sign(ByteView message) const {
  const gnutls_datum_t data = datum_of(message);
  gnutls_datum_t signature{};
  require(gnutls_privkey_sign_data2(signer_for(seed_).get(), GNUTLS_SIGN_EDDSA_ED25519, 0, &data,
                                    &signature));
  return to_byte_array<64>(take_bytes(signature)).value();
}

}  // namespace dorvik::transport
