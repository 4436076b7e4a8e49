// Socket addresses as tickets and path probes carry them: 4 or 6, the IP address, then the port.
#pragma once

#include <optional>

#include "base/src/address.h"
#include "base/src/bytes.h"

namespace dorvik::transport {

void append_address(Bytes& to, const SocketAddress& address);

/// Takes one address off the front of `bytes`, or leaves them as they are.
std::optional<SocketAddress> take_address(ByteView& bytes);

}  // namespace dorvik::transport
