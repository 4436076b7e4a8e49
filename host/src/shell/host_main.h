// dorvik-host from its command line to its exit status. For the main thread.
#pragma once

#include <span>
#include <string_view>

namespace dorvik::host {

/// `arguments` are those after the program's name.
int host_entry(std::span<const std::string_view> arguments);

}  // namespace dorvik::host
