// Makes the name that a stranger gives itself safe to show and to store. Safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvik::host {

/// One line of at most 64 characters, none of them invisible or able to reorder the text around
/// it. Nothing when no character is left.
std::optional<std::string> sanitize_device_name(std::string_view text);

}  // namespace dorvik::host
