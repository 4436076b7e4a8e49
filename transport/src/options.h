// What an endpoint is made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/address.h"
#include "base/src/clock.h"
#include "base/src/url.h"
#include "transport/src/identity.h"

namespace dorvik::transport {

/// The limits of each connection. The defaults suit a side that receives video.
struct TransportSettings {
  /// How many streams the peer may have open at once. Unidirectional ones it may never open.
  std::uint64_t peer_streams = 16;
  /// How many unread bytes one stream, and all of a connection's streams together, may hold.
  std::uint64_t stream_receive_window = 1 << 20;
  std::uint64_t connection_receive_window = 4 << 20;
  /// Holds the largest video frame, 4096 fragments, even if none is taken meanwhile.
  std::size_t datagram_receive_buffer = 8 << 20;
  std::size_t datagram_send_buffer = 1 << 20;
  /// A peer that is silent for this long is given up. Keep-alives go out several times as often.
  /// Longer than the 20 s after which a viewer reports a silent host, so that it gets to.
  Duration idle_timeout = 25s;
};

struct EndpointOptions {
  SecretKey secret_key;
  /// The application protocol of the connections to accept. Without one the endpoint only dials.
  std::optional<std::string> alpn;
  /// The relays that may become the home relay. None disables relays.
  std::vector<Url> relays;
  TransportSettings settings;
  /// The one address to listen on, instead of an ephemeral port on all of IPv4 and of IPv6.
  std::optional<SocketAddress> bind_address;
  /// Further addresses for the ticket, such as a port that a router forwards.
  std::vector<SocketAddress> advertised;
};

}  // namespace dorvik::transport
