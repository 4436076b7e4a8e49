// A node on the network: its sockets and relays, over which it dials and accepts connections.
// For the thread of its runtime only, but where a comment says otherwise; neither it nor its
// connections may outlive that runtime.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/async.h"
#include "transport/src/connection.h"
#include "transport/src/options.h"
#include "transport/src/ticket.h"

namespace dorvik::transport {

class EndpointCore;
struct Attempt;

struct DirectArrival {
  /// An IPv4 address is never given in its IPv6-mapped form.
  SocketAddress address;
  /// Whether the peer has shown, by answering a Retry, that it receives packets there.
  bool validated = false;
};

struct RelayArrival {
  Url relay;
  /// Whom the relay names as the sender. Only the handshake proves it.
  NodeId claimed;
};

using Arrival = std::variant<DirectArrival, RelayArrival>;

/// A connection attempt on which no handshake work has been done. It takes one answer, and is
/// refused when dropped without any.
class Incoming {
 public:
  Incoming(std::shared_ptr<EndpointCore> endpoint, std::shared_ptr<Attempt> attempt);
  Incoming(Incoming&&) noexcept = default;
  Incoming& operator=(Incoming&&) = delete;
  ~Incoming();

  const Arrival& arrival() const { return arrival_; }

  Result<Connecting> accept();
  void refuse();
  /// Asks the peer to prove its address; it comes back as a new, validated attempt. False, and the
  /// attempt is still unanswered, when it is validated already or came through a relay.
  bool retry();

 private:
  std::shared_ptr<EndpointCore> endpoint_;
  /// Null once it is answered.
  std::shared_ptr<Attempt> attempt_;
  Arrival arrival_;
};

/// Copies are the same endpoint. It stops when the last copy and the last connection are gone.
class Endpoint {
 public:
  /// Opens the sockets and returns at once: relays are reached in the background.
  static Result<Endpoint> bind(const Executor& executor, EndpointOptions options);

  /// Safe on any thread.
  const NodeId& id() const;
  /// What a ticket made now should hold. Safe on any thread.
  NodeAddress address() const;
  /// The addresses of the sockets, IPv4 first. Safe on any thread.
  const std::vector<SocketAddress>& bound_addresses() const;

  /// The relay through which others can reach an endpoint that accepts connections.
  std::optional<Url> home_relay() const;
  /// False when the deadline came first.
  Task<bool> wait_for_home_relay(Instant deadline) const;

  /// Starts one attempt over all of the addresses at once.
  Result<Connecting> connect(const NodeAddress& address, std::string_view alpn) const;

  std::optional<Incoming> try_accept() const;
  /// Nothing once the endpoint is closed.
  Task<std::optional<Incoming>> accept() const;

  /// Closes every connection with code 0 and ends when the peers have been told, which takes
  /// little more than a second at worst.
  Task<> close() const;
  /// True from the start of `close`.
  bool closed() const;

  /// Notifies `wakeup` of an attempt to accept, a change of home relay, and the close.
  void watch(const Wakeup& wakeup) const;

 private:
  explicit Endpoint(std::shared_ptr<EndpointCore> core);

  std::shared_ptr<EndpointCore> core_;
};

}  // namespace dorvik::transport
