#include "relay/src/listener.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/src/log.h"
#include "base/src/socket.h"
#include "transport/src/relay/stun.h"

namespace dorvik::relay {
namespace {

using transport::UdpSocket;

const Logger kLog("dorvik_relay");

/// Out of descriptors or memory, trying again at once would only spin.
constexpr Duration kPauseWhenExhausted = 1s;

/// Fills in the port when it was 0.
Result<Fd> listen_on(SystemAddress& address) {
  const int family = address.any.sa_family;
  Fd listening(socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  socklen_t size = address.size();
  if (!listening || !set_socket_option(listening, SOL_SOCKET, SO_REUSEADDR, 1) ||
      (family == AF_INET6 && !set_socket_option(listening, IPPROTO_IPV6, IPV6_V6ONLY, 0)) ||
      bind(listening.get(), &address.any, size) != 0 || listen(listening.get(), SOMAXCONN) != 0 ||
      getsockname(listening.get(), &address.any, &size) != 0) {
    return os_failure();
  }
  return listening;
}

Task<> accept_connections(Fd socket, Listener::ConnectionHandler on_connection) {
  using Descriptor = asio::posix::stream_descriptor;
  Descriptor listening(co_await asio::this_coro::executor, socket.release());
  while (true) {
    co_await listening.async_wait(Descriptor::wait_read, asio::use_awaitable);
    SystemAddress from;
    socklen_t size = sizeof from;
    if (Fd accepted{accept4(listening.native_handle(), &from.any, &size, SOCK_CLOEXEC)}) {
      on_connection(std::move(accepted), unmapped(from.to_socket_address().ip));
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      kLog.warn("cannot accept a connection: {}", os_failure().error());
      co_await sleep_for(kPauseWhenExhausted);
    }
  }
}

}  // namespace

Result<Listener> Listener::open(const Executor& executor, const SocketAddress& address,
                                ConnectionHandler on_connection) {
  SystemAddress bound(address);
  auto tcp = listen_on(bound);
  if (!tcp) return fail("cannot listen on {}: {}", address, tcp.error());

  Listener listener;
  listener.address_ = bound.to_socket_address();
  auto answering = listener.answer_stun(executor, listener.address_);
  if (answering && address.ip == IpAddress(asio::ip::address_v6::any())) {
    answering =
        listener.answer_stun(executor, {asio::ip::address_v4::any(), listener.address_.port});
  }
  if (!answering) return fail(answering);
  listener.accepting_ = {executor, accept_connections(std::move(*tcp), std::move(on_connection))};
  return listener;
}

Result<> Listener::answer_stun(const Executor& executor, const SocketAddress& address) {
  std::optional<UdpSocket>& socket = stun_sockets_.emplace_back();
  auto bound = UdpSocket::bind(executor, address, [&socket](const auto& route, ByteView packet) {
    const auto transaction = transport::read_binding_request(packet);
    if (!transaction) return;
    const Bytes response = transport::write_binding_response({*transaction, route.remote});
    const ByteView packets[] = {response};
    socket->send(route, packets);
  });
  if (!bound) return fail(bound);
  socket = std::move(*bound);
  return {};
}

}  // namespace dorvik::relay
