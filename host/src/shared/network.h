// The relay servers that the program was built with. Safe on any thread.
#pragma once

#include <string_view>
#include <vector>

#include "base/src/result.h"
#include "base/src/url.h"

namespace dorvik::shared {

/// https URLs between commas or white space.
Result<std::vector<Url>> parse_relay_urls(std::string_view text);

/// The built-in list as it was written; empty when there is none. A bad one aborts the program.
const std::vector<Url>& relay_config();

/// What an endpoint is given: each relay once. Empty disables relays.
std::vector<Url> relay_mode();

inline bool has_relays() { return !relay_config().empty(); }

}  // namespace dorvik::shared
