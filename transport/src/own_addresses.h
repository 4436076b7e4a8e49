// Which of this computer's addresses are worth telling a peer. Safe on any thread.
#pragma once

#include <set>
#include <span>

#include "base/src/address.h"

namespace dorvik::transport {

/// The few most promising addresses of the sockets that are bound to `bound`, so that a ticket
/// stays short. `outward` holds the addresses from which the default routes leave.
std::set<SocketAddress> choose_own_addresses(std::span<const SocketAddress> bound,
                                             std::span<const InterfaceAddress> interfaces,
                                             std::span<const IpAddress> outward);

/// The same, for the interfaces and routes that the computer has now.
std::set<SocketAddress> own_addresses(std::span<const SocketAddress> bound);

}  // namespace dorvik::transport
