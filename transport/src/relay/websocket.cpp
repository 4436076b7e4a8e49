#include "transport/src/relay/websocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace dorvik::transport {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;
using TcpSocket = asio::ip::tcp::socket;

constexpr bool kWithCompression = false;

auto into(error_code& error) { return asio::redirect_error(asio::use_awaitable, error); }

Result<> outcome_of(const error_code& error) {
  if (error) return fail("{}", error.message());
  return {};
}

}  // namespace

struct WebSocket::Stream {
  beast::websocket::stream<asio::ssl::stream<TcpSocket>, kWithCompression> web;
  beast::flat_buffer message;

  Stream(TcpSocket socket, TlsSession session) : web(std::move(socket), session.release()) {}
};

Result<WebSocket> WebSocket::create(const asio::any_io_executor& executor, Fd socket,
                                    TlsSession session, std::size_t max_message_bytes) {
  // Asio needs the family only to make addresses, which nobody asks this socket for.
  TcpSocket adopted(executor);
  error_code error;
  adopted.assign(asio::ip::tcp::v6(), socket.get(), error);
  if (error) return fail(outcome_of(error));
  socket.release();

  auto stream = std::make_unique<Stream>(std::move(adopted), std::move(session));
  stream->web.binary(true);
  stream->web.auto_fragment(false);
  stream->web.read_message_max(max_message_bytes);
  stream->web.write_buffer_bytes(max_message_bytes);
  return WebSocket(std::move(stream));
}

WebSocket::WebSocket(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket::~WebSocket() = default;

WebSocket::Outcome<> WebSocket::connect(std::string authority, std::string path) {
  error_code error;
  co_await stream_->web.next_layer().async_handshake(asio::ssl::stream_base::client, into(error));
  if (!error) co_await stream_->web.async_handshake(authority, path, into(error));
  co_return outcome_of(error);
}

WebSocket::Outcome<> WebSocket::accept() {
  error_code error;
  co_await stream_->web.next_layer().async_handshake(asio::ssl::stream_base::server, into(error));
  if (!error) co_await stream_->web.async_accept(into(error));
  co_return outcome_of(error);
}

WebSocket::Outcome<ByteView> WebSocket::read() {
  error_code error;
  stream_->message.clear();
  co_await stream_->web.async_read(stream_->message, into(error));
  if (error) co_return fail(outcome_of(error));
  const auto message = stream_->message.cdata();
  co_return ByteView(static_cast<const std::uint8_t*>(message.data()), message.size());
}

WebSocket::Outcome<> WebSocket::write(ByteView message) {
  error_code error;
  const asio::const_buffer buffer(message.data(), message.size());
  co_await stream_->web.async_write(buffer, into(error));
  co_return outcome_of(error);
}

void WebSocket::close() {
  error_code closed_already;
  beast::get_lowest_layer(stream_->web).close(closed_already);
}

ssl_st* WebSocket::tls_session() const { return stream_->web.next_layer().native_handle(); }

}  // namespace dorvik::transport
