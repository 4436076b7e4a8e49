// What was fixed when the program was built; cmake/BuildSettings.cmake has the values.
#pragma once

#include <string_view>

namespace dorvik::proto {

struct BuildSettings {
  std::string_view version;
  std::string_view site_host;
  std::string_view auth_url;
  std::string_view auth_key;
  std::string_view account_url;
  std::string_view relay_urls;
};

extern const BuildSettings kBuildSettings;

}  // namespace dorvik::proto
