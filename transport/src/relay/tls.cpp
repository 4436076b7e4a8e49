#include "transport/src/relay/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace dorvik::transport {
namespace {

/// The first error in this thread's queue is the cause of the others.
std::unexpected<Error> openssl_failure(std::string_view what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (ERR_SYSTEM_ERROR(code)) return fail("{}: {}", what, os_failure(ERR_GET_REASON(code)).error());
  const char* reason = ERR_reason_error_string(code);
  return fail("{}: {}", what, reason ? reason : "unknown error");
}

Result<std::shared_ptr<SSL_CTX>> new_context() {
  // A thread that nobody waits for may still be reading certificates when the process exits.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
  ERR_clear_error();
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_method()), SSL_CTX_free);
  if (!context || !SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION)) {
    return openssl_failure("cannot set up TLS");
  }
  return context;
}

}  // namespace

Result<RelayTls> RelayTls::for_client(std::string host, const std::optional<Path>& trusted) {
  const auto context = new_context();
  if (!context) return fail(context);
  SSL_CTX* raw = context->get();
  SSL_CTX_set_verify(raw, SSL_VERIFY_PEER, nullptr);
  if (!(trusted ? SSL_CTX_load_verify_file(raw, trusted->c_str())
                : SSL_CTX_set_default_verify_paths(raw))) {
    return openssl_failure("cannot read the trusted certificates");
  }

  X509_VERIFY_PARAM* checks = SSL_CTX_get0_param(raw);
  if (X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str())) return RelayTls(*context, "");
  X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (host.empty() || !X509_VERIFY_PARAM_set1_host(checks, host.data(), host.size())) {
    return fail("invalid host name");
  }
  return RelayTls(*context, std::move(host));
}

Result<RelayTls> RelayTls::for_server(const Path& certificate, const Path& key) {
  const auto context = new_context();
  if (!context) return fail(context);
  SSL_CTX* raw = context->get();
  SSL_CTX_set_num_tickets(raw, 0);
  // An encrypted key is an error, not a reason to ask on the terminal.
  SSL_CTX_set_default_passwd_cb(raw, [](char*, int, int, void*) { return -1; });

  if (!SSL_CTX_use_certificate_chain_file(raw, certificate.c_str())) {
    return openssl_failure(fmt::format("cannot read the certificate {}", certificate.string()));
  }
  if (!SSL_CTX_use_PrivateKey_file(raw, key.c_str(), SSL_FILETYPE_PEM) ||
      !SSL_CTX_check_private_key(raw)) {
    return openssl_failure(fmt::format("cannot use the key {}", key.string()));
  }
  return RelayTls(*context, "");
}

Result<WebSocket::TlsSession> RelayTls::new_session() const {
  WebSocket::TlsSession session(SSL_new(context_.get()));
  if (!session ||
      (!server_name_.empty() && !SSL_set_tlsext_host_name(session.get(), server_name_.c_str()))) {
    return openssl_failure("cannot start TLS");
  }
  return session;
}

Result<ChannelBinding> channel_binding_of(SSL* session) {
  constexpr std::string_view kLabel = "EXPORTER-Channel-Binding";
  ChannelBinding binding;
  if (SSL_export_keying_material(session, binding.data(), binding.size(), kLabel.data(),
                                 kLabel.size(), nullptr, 0, 0) != 1) {
    return openssl_failure("no channel binding");
  }
  return binding;
}

Result<> certificate_verdict(const SSL* session) {
  const long verdict = SSL_get_verify_result(session);
  if (verdict == X509_V_OK) return {};
  return fail("bad certificate: {}", X509_verify_cert_error_string(verdict));
}

}  // namespace dorvik::transport
