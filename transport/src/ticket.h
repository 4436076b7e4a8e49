// Where a node can be reached, and the ticket: the same as a short text. Safe on any thread.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/src/address.h"
#include "base/src/result.h"
#include "base/src/url.h"
#include "transport/src/identity.h"

namespace dorvik::transport {

struct NodeAddress {
  NodeId id;
  std::set<SocketAddress> direct;
  std::set<Url> relays;

  bool operator==(const NodeAddress&) const = default;
};

/// Lower-case letters and digits only.
std::string ticket_text(const NodeAddress& address);

/// Takes only what `ticket_text` writes.
Result<NodeAddress> parse_ticket(std::string_view text);

}  // namespace dorvik::transport
