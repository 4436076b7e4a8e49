// What the files that call GnuTLS share.
#pragma once

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include "base/src/bytes.h"
#include "base/src/handle.h"
#include "transport/src/identity.h"

namespace dorvik::transport {

using PrivateKey = Handle<gnutls_x509_privkey_int, gnutls_x509_privkey_deinit>;
using PublicKey = Handle<gnutls_pubkey_st, gnutls_pubkey_deinit>;

/// For calls that only read the bytes.
inline gnutls_datum_t datum_of(ByteView bytes) {
  return {const_cast<std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

PrivateKey import_private_key(const ByteArray<32>& seed);

/// Nothing for any kind of key but Ed25519.
std::optional<NodeId> node_id_of(gnutls_pubkey_t key);

}  // namespace dorvik::transport
