// TLS 1.3 between an endpoint and a relay, by OpenSSL, which is what Asio's TLS stream runs on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/src/os.h"
#include "base/src/result.h"
#include "transport/src/relay/websocket.h"
#include "transport/src/relay/wire.h"

struct ssl_ctx_st;

namespace dorvik::transport {

/// One side's certificates. Copyable, and safe on any thread.
class RelayTls {
 public:
  /// Takes only a relay certified for `host` by an authority in the file `trusted`, or without one
  /// by those of the system. Reading these takes too long for a runtime's thread.
  static Result<RelayTls> for_client(std::string host, const std::optional<Path>& trusted);

  /// Both files are PEM; the first may hold a chain.
  static Result<RelayTls> for_server(const Path& certificate, const Path& key);

  Result<WebSocket::TlsSession> new_session() const;

 private:
  RelayTls(std::shared_ptr<ssl_ctx_st> context, std::string server_name)
      : context_(std::move(context)), server_name_(std::move(server_name)) {}

  std::shared_ptr<ssl_ctx_st> context_;
  /// Empty on a server, and for a relay that is named by its IP address.
  std::string server_name_;
};

/// Of a session whose handshake is done.
Result<ChannelBinding> channel_binding_of(ssl_st* session);

/// What was wrong with the peer's certificate, if anything.
Result<> certificate_verdict(const ssl_st* session);

}  // namespace dorvik::transport
