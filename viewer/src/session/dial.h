// Which of a host's addresses a session tries. Safe on any thread.
#pragma once

#include <span>
#include <string_view>

#include "host/src/shared/lan.h"
#include "transport/src/ticket.h"

namespace dorvik::viewer {

/// A host of which only the node id is known so far.
Result<transport::NodeAddress> parse_node_id(std::string_view text);

/// The host's direct addresses and our own `relays`: a ticket cannot send us to any other.
transport::NodeAddress relay_dial_address(const transport::NodeAddress& host,
                                          std::span<const Url> relays);

/// Only the direct addresses that lie on one of `networks`.
transport::NodeAddress lan_dial_address(const transport::NodeAddress& host,
                                        std::span<const shared::LanNetwork> networks);

}  // namespace dorvik::viewer
