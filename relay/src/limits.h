// What a relay grants its clients.
#pragma once

#include <cstddef>

#include "base/src/clock.h"

namespace dorvik::relay {

struct Limits {
  std::size_t connections = 16384;
  /// For each IPv4 address or IPv6 /64. Generous, since a carrier's NAT puts thousands behind one.
  std::size_t connections_per_source = 2048;
  /// A node's old connection may linger beside its new one. Beyond this, the oldest is cut off.
  std::size_t connections_per_node = 4;
  /// From the TCP connection to the proof of a node id.
  Duration handshake = 10s;
  /// Several of a client's keep-alives.
  Duration silence = 40s;
};

}  // namespace dorvik::relay
