// TLS 1.3 for QUIC between two nodes, each of which shows a certificate for its node key.
#pragma once

#include <optional>
#include <string>

#include <ngtcp2/ngtcp2_crypto.h>

#include "base/src/result.h"
#include "transport/src/gnutls.h"

namespace dorvik::transport {

enum class Side { Dialler, Acceptor };

/// A node's self-signed certificate and its key.
class Credentials {
 public:
  static Result<Credentials> create(const SecretKey& key);

  gnutls_certificate_credentials_t get() const { return credentials_.get(); }

 private:
  explicit Credentials(gnutls_certificate_credentials_t owned) : credentials_(owned) {}

  Handle<gnutls_certificate_credentials_st, gnutls_certificate_free_credentials> credentials_;
};

class TlsSession {
 public:
  TlsSession() = default;
  TlsSession(const TlsSession&) = delete;

  /// Attaches to `connection`. The credentials must outlive the handshake. An empty `alpn` offers
  /// none.
  Result<> start(ngtcp2_conn* connection, Side side, const Credentials& credentials,
                 std::string_view alpn);

  gnutls_session_t get() const { return session_.get(); }

  /// The key of the peer's certificate, which is proved once the handshake is complete.
  const std::optional<NodeId>& peer() const { return peer_; }

  /// Fills `secret` with bytes that only the two ends of a complete handshake know (RFC 5705).
  Result<> export_secret(std::string_view label, std::span<std::uint8_t> secret) const;

 private:
  static int verify_peer(gnutls_session_t session);

  Handle<gnutls_session_int, gnutls_deinit> session_;
  ngtcp2_conn* connection_ = nullptr;
  ngtcp2_crypto_conn_ref reference_{};
  std::string alpn_;
  std::optional<NodeId> peer_;
};

}  // namespace dorvik::transport
