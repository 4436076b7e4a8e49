// A WebSocket over TLS with binary messages. It is all that the project sees of Boost.Beast, which
// takes minutes to compile: so this header includes little, and knows nothing of relays.
// For the thread of its runtime only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/src/bytes.h"
#include "base/src/handle.h"
#include "base/src/result.h"

struct ssl_st;
extern "C" void SSL_free(ssl_st*);

namespace dorvik::transport {

/// One read and one write may be under way at a time. It must outlive them; `close` ends them.
class WebSocket {
 public:
  template <typename T = void>
  using Outcome = boost::asio::awaitable<Result<T>>;
  using TlsSession = Handle<ssl_st, SSL_free>;

  /// `socket` is a connected TCP socket. A longer message than `max_message_bytes` is an error.
  static Result<WebSocket> create(const boost::asio::any_io_executor& executor, Fd socket,
                                  TlsSession session, std::size_t max_message_bytes);
  WebSocket(WebSocket&&) noexcept;
  ~WebSocket();

  /// The TLS and WebSocket handshakes, as the client or as the server.
  Outcome<> connect(std::string authority, std::string path);
  Outcome<> accept();

  /// The next message, which is valid until the next read.
  Outcome<ByteView> read();
  Outcome<> write(ByteView message);

  /// Closes the socket without a goodbye.
  void close();

  ssl_st* tls_session() const;

 private:
  struct Stream;
  explicit WebSocket(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream_;
};

}  // namespace dorvik::transport
