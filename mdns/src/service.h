// A service found on the network. Whoever is on that network chooses what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/address.h"

namespace dorvik::mdns {

struct Service {
  /// The instance name as people read it, a dot, and the type. Always UTF-8.
  std::string full_name;
  std::uint16_t port = 0;
  /// Ascending. Empty for a service that has none, or has not told them yet.
  std::vector<IpAddress> ipv4_addresses;
  /// "key=value" each, or a bare key.
  std::vector<std::string> txt;

  /// Keys match in either case. Empty for a bare key and for a value that is not UTF-8.
  std::optional<std::string> property(std::string_view key) const;

  bool operator==(const Service&) const = default;
};

}  // namespace dorvik::mdns
