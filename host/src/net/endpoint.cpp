#include "host/src/net/endpoint.h"

#include <algorithm>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "base/src/log.h"
#include "proto/src/message.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::net");

constexpr auto kHomeRelayWait = 5s;

/// A viewer sends small messages on one stream, so nobody can make the host buffer much.
transport::TransportSettings transport_settings() {
  return {.peer_streams = 1,
          .stream_receive_window = 65'536,
          .connection_receive_window = 65'536,
          .datagram_receive_buffer = 2'048};
}

std::shared_ptr<AdmissionLimits> new_admission_limits(AdmissionCaps caps, std::size_t relays) {
  caps.per_key = std::max(caps.per_key, relays + 1);
  return std::make_shared<AdmissionLimits>(caps);
}

Task<> close_then_notify(transport::Endpoint endpoint, Wakeup closed) {
  co_await endpoint.close();
  closed.notify();
}

}  // namespace

Task<Result<HostEndpoint>> bind_endpoint(EndpointSetup setup) {
  const Executor executor = co_await asio::this_coro::executor;
  transport::EndpointOptions options{.secret_key = setup.secret_key,
                                     .alpn = std::string(proto::kAlpn),
                                     .relays = setup.relays,
                                     .settings = transport_settings(),
                                     .bind_address = setup.bind_address,
                                     .advertised = setup.advertised};
  auto bound = transport::Endpoint::bind(executor, std::move(options));
  if (!bound) co_return fail(bound);

  HostEndpoint endpoint{.transport = std::move(*bound),
                        .limits = new_admission_limits(setup.caps, setup.relays.size()),
                        .has_relays = !setup.relays.empty()};
  if (endpoint.has_relays) {
    const bool has_home =
        co_await endpoint.transport.wait_for_home_relay(Clock::now() + kHomeRelayWait);
    if (!has_home) kLog.warn("no home relay yet: tickets carry only direct addresses");
  }
  co_return endpoint;
}

Task<bool> close_endpoint(HostEndpoint endpoint, Instant deadline) {
  const Executor executor = co_await asio::this_coro::executor;
  const Wakeup closed;
  spawn(executor, close_then_notify(endpoint.transport, closed));
  co_return co_await wait(closed, deadline);
}

std::string ticket_text(const HostEndpoint& endpoint) {
  return transport::ticket_text(endpoint.transport.address());
}

std::optional<std::uint16_t> first_ipv4_port(const HostEndpoint& endpoint) {
  for (const SocketAddress& address : endpoint.transport.bound_addresses()) {
    if (address.ip.is_v4()) return address.port;
  }
  return std::nullopt;
}

}  // namespace dorvik::host
