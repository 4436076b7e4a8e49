#include "proto/src/settings.h"

#include "base/src/os.h"
#include "base/src/text.h"
#include "base/src/url.h"
#include "proto/src/build_settings.h"

namespace dorvik::proto {

std::optional<std::string> env_setting(const char* name, std::optional<std::string_view> fallback) {
  const std::string value = env_text(name).value_or(std::string(fallback.value_or("")));
  std::string_view text = trim(value);
  while (text.ends_with('/')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> https_url_setting(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  const auto url = parse_url(*text);
  if (!url || url->scheme != "https") return std::nullopt;
  return text;
}

std::optional<ServiceSettings> service_settings() {
  const auto auth_url = https_url_setting(env_setting("SUPABASE_URL", kBuildSettings.auth_url));
  const auto api_key = env_setting("SUPABASE_ANON_KEY", kBuildSettings.auth_key);
  const auto account_url =
      https_url_setting(env_setting("TICKET_BACKEND_URL", kBuildSettings.account_url));
  if (!auth_url || !api_key || !account_url) return std::nullopt;
  return ServiceSettings{*auth_url, *api_key, *account_url};
}

}  // namespace dorvik::proto
