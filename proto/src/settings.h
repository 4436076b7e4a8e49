// Where the hosted services are: built-in addresses that the environment overrides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvik::proto {

struct ServiceSettings {
  std::string auth_url;
  std::string api_key;
  std::string account_url;
};

/// Nothing unless all three settings are usable.
std::optional<ServiceSettings> service_settings();

/// The variable or else the default, trimmed and without trailing slashes; nothing when that
/// leaves it empty.
std::optional<std::string> env_setting(const char* name, std::optional<std::string_view> fallback);

/// The text as it is, if it is an https URL.
std::optional<std::string> https_url_setting(std::optional<std::string> text);

}  // namespace dorvik::proto
