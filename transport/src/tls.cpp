#include "transport/src/tls.h"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

namespace dorvik::transport {
namespace {

constexpr const char* kPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "%DISABLE_TLS13_COMPAT_MODE:-SIGN-ALL:+SIGN-EDDSA-ED25519";

/// X.509 demands a name and dates, though no peer looks at them.
constexpr const char* kSubject = "CN=dorvik";
constexpr time_t kNoExpiry = -1;

using Certificate = Handle<gnutls_x509_crt_int, gnutls_x509_crt_deinit>;

/// Keeps the first failure of a row of calls.
class Steps {
 public:
  /// True while all is well.
  bool operator()(int status) {
    if (status_ >= 0) status_ = status;
    return status_ >= 0;
  }
  auto failure(std::string_view what) const {
    return fail("{}: {}", what, gnutls_strerror(status_));
  }

 private:
  int status_ = 0;
};

Result<Certificate> self_signed_certificate(gnutls_x509_privkey_t key) {
  constexpr std::uint8_t kSerial = 1;
  Steps step;
  gnutls_x509_crt_t made = nullptr;
  step(gnutls_x509_crt_init(&made));
  Certificate certificate(made);
  const bool complete = made && step(gnutls_x509_crt_set_version(made, 3)) &&
                        step(gnutls_x509_crt_set_serial(made, &kSerial, sizeof kSerial)) &&
                        step(gnutls_x509_crt_set_dn(made, kSubject, nullptr)) &&
                        step(gnutls_x509_crt_set_activation_time(made, 0)) &&
                        step(gnutls_x509_crt_set_expiration_time(made, kNoExpiry)) &&
                        step(gnutls_x509_crt_set_key(made, key)) &&
                        step(gnutls_x509_crt_sign2(made, made, key, GNUTLS_DIG_SHA512, 0));
  if (!complete) return step.failure("cannot make a certificate");
  return certificate;
}

std::optional<NodeId> certified_node(gnutls_session_t session) {
  unsigned count = 0;
  const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
  gnutls_pubkey_t made = nullptr;
  if (!chain || count != 1 || gnutls_pubkey_init(&made) < 0) return std::nullopt;
  const PublicKey key(made);
  if (gnutls_pubkey_import_x509_raw(made, chain, GNUTLS_X509_FMT_DER, 0) < 0) return std::nullopt;
  return node_id_of(made);
}

bool agreed_on(gnutls_session_t session, std::string_view alpn) {
  gnutls_datum_t selected{};
  return gnutls_alpn_get_selected_protocol(session, &selected) == 0 &&
         chars_of({selected.data, selected.size}) == alpn;
}

}  // namespace

Result<Credentials> Credentials::create(const SecretKey& key) {
  const PrivateKey private_key = import_private_key(key.seed());
  const auto certificate = self_signed_certificate(private_key.get());
  if (!certificate) return fail(certificate);

  Steps step;
  gnutls_certificate_credentials_t made = nullptr;
  step(gnutls_certificate_allocate_credentials(&made));
  Credentials credentials(made);
  gnutls_x509_crt_t chain = certificate->get();
  if (!made || !step(gnutls_certificate_set_x509_key(made, &chain, 1, private_key.get()))) {
    return step.failure("cannot use the certificate");
  }
  return credentials;
}

Result<> TlsSession::start(ngtcp2_conn* connection, Side side, const Credentials& credentials,
                           std::string_view alpn) {
  const bool dials = side == Side::Dialler;
  const unsigned role = dials ? GNUTLS_CLIENT | GNUTLS_FORCE_CLIENT_CERT : GNUTLS_SERVER;
  const gnutls_datum_t protocol = datum_of(bytes_of(alpn));
  Steps step;
  gnutls_session_t session = nullptr;
  if (step(gnutls_init(&session, role | GNUTLS_NO_TICKETS | GNUTLS_NO_END_OF_EARLY_DATA))) {
    session_.reset(session);
  }
  const bool configured =
      session_ && step(gnutls_priority_set_direct(session, kPriorities, nullptr)) &&
      step(dials ? ngtcp2_crypto_gnutls_configure_client_session(session)
                 : ngtcp2_crypto_gnutls_configure_server_session(session)) &&
      step(gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials.get())) &&
      (alpn.empty() ||
       step(gnutls_alpn_set_protocols(session, &protocol, 1, GNUTLS_ALPN_MANDATORY)));
  if (!configured) return step.failure("cannot start TLS");

  connection_ = connection;
  alpn_ = alpn;
  reference_ = {.get_conn =
                    [](ngtcp2_crypto_conn_ref* reference) {
                      return static_cast<TlsSession*>(reference->user_data)->connection_;
                    },
                .user_data = this};
  gnutls_session_set_ptr(session, &reference_);
  gnutls_session_set_verify_function(session, verify_peer);
  if (!dials) gnutls_certificate_server_set_request(session, GNUTLS_CERT_REQUIRE);
  ngtcp2_conn_set_tls_native_handle(connection, session);
  return {};
}

int TlsSession::verify_peer(gnutls_session_t session) {
  const auto* reference = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
  auto& self = *static_cast<TlsSession*>(reference->user_data);
  // GNUTLS_ALPN_MANDATORY lets in a peer that names no protocol at all.
  if (!agreed_on(session, self.alpn_)) return GNUTLS_E_NO_APPLICATION_PROTOCOL;
  self.peer_ = certified_node(session);
  return self.peer_ ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
}

Result<> TlsSession::export_secret(std::string_view label, std::span<std::uint8_t> secret) const {
  const int status = gnutls_prf_rfc5705(session_.get(), label.size(), label.data(), 0, nullptr,
                                        secret.size(), reinterpret_cast<char*>(secret.data()));
  if (status < 0) return fail("cannot export a secret: {}", gnutls_strerror(status));
  return {};
}

}  // namespace dorvik::transport
