// Reaching a relay by its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/src/address.h"
#include "base/src/async.h"
#include "base/src/handle.h"
#include "base/src/result.h"

namespace dorvik::transport {

/// The best address comes first. Blocks for as long as the name servers take.
Result<std::vector<SocketAddress>> resolve_host(const std::string& host, std::uint16_t port);

/// The first TCP connection that succeeds. Each address has only a short head start on the next.
Task<Result<Fd>> connect_tcp(std::vector<SocketAddress> addresses, Instant deadline);

}  // namespace dorvik::transport
