#include "transport/src/relay/tcp.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <netdb.h>

#include "base/src/socket.h"

namespace dorvik::transport {
namespace {

using asio::ip::tcp;

/// As RFC 8305 recommends.
constexpr Duration kHeadStart = 250ms;

Task<Result<Fd>> connect_one(SocketAddress address) {
  const tcp::endpoint endpoint(address.ip, address.port);
  // Not opened by Asio, whose sockets are inherited by the programs we start.
  Fd opened(socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!opened) co_return os_failure();

  tcp::socket connecting(co_await asio::this_coro::executor);
  boost::system::error_code error;
  connecting.assign(endpoint.protocol(), opened.get(), error);
  if (error) co_return os_failure(error.value());
  opened.release();
  co_await connecting.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return os_failure(error.value());
  co_return Fd(connecting.release());
}

Task<> report_attempt(SocketAddress address, Sender<Result<Fd>> outcomes) {
  auto outcome = co_await connect_one(address);
  outcomes.send(std::move(outcome));
}

}  // namespace

Result<std::vector<SocketAddress>> resolve_host(const std::string& host, std::uint16_t port) {
  const addrinfo hints{.ai_socktype = SOCK_STREAM};
  addrinfo* first = nullptr;
  if (const int error = getaddrinfo(host.c_str(), nullptr, &hints, &first); error != 0) {
    return fail("cannot resolve {}: {}", host, gai_strerror(error));
  }
  const Handle<addrinfo, freeaddrinfo> list(first);

  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = first; entry; entry = entry->ai_next) {
    if (const auto ip = ip_of(entry->ai_addr)) addresses.push_back({*ip, port});
  }
  return addresses;
}

Task<Result<Fd>> connect_tcp(std::vector<SocketAddress> addresses, Instant deadline) {
  const Executor executor = co_await asio::this_coro::executor;
  auto [sender, outcomes] = make_channel<Result<Fd>>();
  std::vector<ScopedTask> attempts;
  Error last_error{"no address"};

  for (std::size_t failed = 0; failed < addresses.size();) {
    Instant patience = deadline;
    if (attempts.size() < addresses.size()) {
      attempts.emplace_back(executor, report_attempt(addresses[attempts.size()], sender));
      patience = std::min(deadline, Clock::now() + kHeadStart);
    }
    if (auto outcome = co_await receive(outcomes, patience)) {
      if (*outcome) co_return std::move(*outcome);
      last_error = outcome->error();
      ++failed;
    } else if (patience == deadline) {
      co_return fail("timed out");
    }
  }
  co_return std::unexpected(last_error);
}

}  // namespace dorvik::transport
