// The relay's command line.
#pragma once

#include <span>
#include <string_view>

#include "base/src/result.h"
#include "relay/src/server.h"

namespace dorvik::relay {

inline constexpr std::string_view kUsage = "dorvik-relay --listen IP:PORT --cert FILE --key FILE";

/// `arguments` come without the program's name.
Result<ServerOptions> parse_options(std::span<const std::string_view> arguments);

}  // namespace dorvik::relay
