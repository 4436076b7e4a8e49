#include "transport/tests/support/endpoints.h"

namespace dorvik::test {

using namespace transport;

EndpointOptions dialler_options() { return {.secret_key = must(SecretKey::generate())}; }

EndpointOptions acceptor_options() {
  EndpointOptions options = dialler_options();
  options.alpn = kAlpn;
  return options;
}

SocketAddress socket_address(std::string_view text) { return must(parse_socket_address(text)); }

Task<Result<Connection>> accept_one(Endpoint endpoint) {
  const Wakeup wakeup;
  endpoint.watch(wakeup);
  const Instant deadline = patiently();
  std::vector<Connecting> handshakes;
  do {
    while (auto incoming = endpoint.try_accept()) {
      if (incoming->retry()) continue;
      handshakes.push_back(must(incoming->accept()));
      handshakes.back().watch(wakeup);
    }
    // A dial over several routes may start several handshakes, and finishes only one.
    for (Connecting& handshake : handshakes) {
      auto connection = handshake.try_finish();
      if (!connection) co_return fail(connection);
      if (*connection) co_return std::move(**connection);
    }
  } while (co_await wait(wakeup, deadline));
  co_return fail("nobody connected");
}

bool Loop::run_until(const std::function<bool()>& condition) {
  for (const Instant deadline = patiently(); Clock::now() < deadline; run(sleep_for(2ms))) {
    if (condition()) return true;
  }
  return false;
}

Endpoint Loop::bind(EndpointOptions options) {
  return must(Endpoint::bind(executor(), std::move(options)));
}

ConnectedPair Loop::connect(const Endpoint& dialler, const Endpoint& acceptor,
                            const std::optional<NodeAddress>& address) {
  Connecting dial = must(dialler.connect(address.value_or(acceptor.address()), kAlpn));
  Connection accepted = must(run(accept_one(acceptor)));
  return {must(run(dial.finish(patiently()))), std::move(accepted)};
}

Bytes Loop::read(const Stream& stream, std::size_t size) {
  Bytes bytes;
  while (bytes.size() < size) {
    const auto chunk = run(stream.read(size - bytes.size(), patiently()));
    if (!chunk || chunk->finished) break;
    append(bytes, chunk->bytes);
  }
  return bytes;
}

}  // namespace dorvik::test
