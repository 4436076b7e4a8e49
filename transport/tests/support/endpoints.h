// Endpoints on real sockets for tests and benchmarks, driven one step at a time.
#pragma once

#include <functional>

#include "base/src/runtime.h"
#include "base/tests/support/support.h"
#include "transport/src/endpoint.h"

namespace dorvik::test {

inline constexpr std::string_view kAlpn = "test/1";

/// A fresh identity that only dials, and one that accepts `kAlpn`.
transport::EndpointOptions dialler_options();
transport::EndpointOptions acceptor_options();

SocketAddress socket_address(std::string_view text);

/// The next connection, accepted as a careful server does: a direct address must prove itself.
Task<Result<transport::Connection>> accept_one(transport::Endpoint endpoint);

struct ConnectedPair {
  transport::Connection dialler;
  transport::Connection acceptor;
};

/// A runtime that runs only while a test waits for something.
class Loop {
 public:
  Executor executor() const { return runtime_.executor(); }

  template <typename T>
  T run(Task<T> task) {
    return runtime_.block_on(std::move(task));
  }

  /// False when patience runs out first.
  bool run_until(const std::function<bool()>& condition);

  transport::Endpoint bind(transport::EndpointOptions options);

  /// Dials `address`, or else the acceptor's own.
  ConnectedPair connect(const transport::Endpoint& dialler, const transport::Endpoint& acceptor,
                        const std::optional<transport::NodeAddress>& address = std::nullopt);

  /// Reads until `size` bytes have come, or the stream ends or fails.
  Bytes read(const transport::Stream& stream, std::size_t size);

 private:
  Runtime runtime_ = must(Runtime::create());
};

}  // namespace dorvik::test
