#include "relay/src/listener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/src/log.h"
#include "transport/src/relay/stun.h"

namespace dorvik::relay {
namespace {

const Logger kLog("dorvik_relay");

/// Asio's type for a `sockaddr`, used here for UDP too.
using Endpoint = asio::ip::tcp::endpoint;
using Descriptor = asio::posix::stream_descriptor;

/// Out of descriptors or memory, trying again at once would only spin.
constexpr Duration kPauseWhenExhausted = 1s;

/// The clients' packets get their turn between batches of this many STUN requests.
constexpr int kRequestsPerTurn = 64;
constexpr std::size_t kMaxRequestBytes = 576;

bool set_option(const Fd& socket, int level, int name, int value) {
  return setsockopt(socket.get(), level, name, &value, sizeof value) == 0;
}

/// Fills in the port when it was 0.
Result<Fd> bind_socket(int type, Endpoint& address) {
  const bool v6 = address.address().is_v6();
  Fd bound(socket(address.protocol().family(), type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!bound || (v6 && !set_option(bound, IPPROTO_IPV6, IPV6_V6ONLY, 0))) return os_failure();

  const bool prepared = type == SOCK_STREAM ? set_option(bound, SOL_SOCKET, SO_REUSEADDR, 1)
                        : v6                ? set_option(bound, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1)
                                            : set_option(bound, IPPROTO_IP, IP_PKTINFO, 1);
  socklen_t size = address.size();
  if (!prepared || bind(bound.get(), address.data(), size) != 0 ||
      getsockname(bound.get(), address.data(), &size) != 0 ||
      (type == SOCK_STREAM && listen(bound.get(), SOMAXCONN) != 0)) {
    return os_failure();
  }
  return bound;
}

Task<> accept_connections(Fd socket, Listener::ConnectionHandler on_connection) {
  Descriptor listening(co_await asio::this_coro::executor, socket.release());
  while (true) {
    co_await listening.async_wait(Descriptor::wait_read, asio::use_awaitable);
    Endpoint from;
    socklen_t size = from.capacity();
    if (Fd accepted{accept4(listening.native_handle(), from.data(), &size, SOCK_CLOEXEC)}) {
      on_connection(std::move(accepted), unmapped(from.address()));
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      kLog.warn("cannot accept a connection: {}", os_failure().error());
      co_await sleep_for(kPauseWhenExhausted);
    }
  }
}

/// False when no packet was waiting.
bool answer_one_request(int socket) {
  ByteArray<kMaxRequestBytes> request;
  Endpoint from;
  iovec payload{request.data(), request.size()};
  alignas(cmsghdr) char dialled_address[CMSG_SPACE(sizeof(in6_pktinfo))];
  msghdr message{.msg_name = from.data(),
                 .msg_namelen = static_cast<socklen_t>(from.capacity()),
                 .msg_iov = &payload,
                 .msg_iovlen = 1,
                 .msg_control = dialled_address,
                 .msg_controllen = sizeof dialled_address};
  const ssize_t size = recvmsg(socket, &message, 0);
  if (size < 0) return false;

  if (const auto transaction = transport::read_binding_request(ByteView(request).first(size))) {
    Bytes response =
        transport::write_binding_response({*transaction, {from.address(), from.port()}});
    payload = {response.data(), response.size()};
    // With the same control data it leaves from the address that was dialled, as NATs require.
    sendmsg(socket, &message, 0);
  }
  return true;
}

Task<> answer_requests(Fd socket) {
  Descriptor requests(co_await asio::this_coro::executor, socket.release());
  while (true) {
    co_await requests.async_wait(Descriptor::wait_read, asio::use_awaitable);
    for (int count = 0; count < kRequestsPerTurn; ++count) {
      if (!answer_one_request(requests.native_handle())) break;
    }
  }
}

}  // namespace

Result<Listener> Listener::open(const Executor& executor, const SocketAddress& address,
                                ConnectionHandler on_connection) {
  Endpoint endpoint(address.ip, address.port);
  auto tcp = bind_socket(SOCK_STREAM, endpoint);
  if (!tcp) return fail("cannot listen on TCP {}: {}", address, tcp.error());
  auto udp = bind_socket(SOCK_DGRAM, endpoint);
  if (!udp) return fail("cannot listen on UDP {}: {}", address, udp.error());

  Listener listener;
  listener.address_ = {address.ip, endpoint.port()};
  listener.accepting_ = {executor, accept_connections(std::move(*tcp), std::move(on_connection))};
  listener.answering_ = {executor, answer_requests(std::move(*udp))};
  return listener;
}

}  // namespace dorvik::relay
