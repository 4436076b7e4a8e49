// The command line of dorvik-host.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/src/address.h"
#include "base/src/os.h"

namespace dorvik::host {

struct HostOptions {
  std::optional<SocketAddress> bind;
  std::vector<SocketAddress> advertise;
  std::optional<Path> dump_h264;
  bool background = false;
  bool open_pairing = false;
  bool benchmark = false;
};

extern const std::string_view kHostUsage;

/// Nothing for a usage error. `arguments` are those after the program's name.
std::optional<HostOptions> parse_host_options(std::span<const std::string_view> arguments);

}  // namespace dorvik::host
