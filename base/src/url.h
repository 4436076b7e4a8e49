// Absolute URLs. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace dorvik {

struct Url {
  /// The whole URL in its normal form.
  std::string text;
  /// In lower case, as is the host.
  std::string scheme;
  /// Empty when there is none; an IPv6 address comes without its brackets.
  std::string host;
  /// Absent also when it is the scheme's default.
  std::optional<std::uint16_t> port;
  std::string path;
  /// Whether it names a user or a password.
  bool has_credentials = false;

  auto operator<=>(const Url&) const = default;
};

inline const std::string& to_text(const Url& url) { return url.text; }

/// An http or https URL must have a host.
Result<Url> parse_url(std::string_view text);

/// Where `reference`, such as a redirect's location, leads from `base`.
Result<Url> resolve_url(const Url& base, std::string_view reference);

/// Escapes every byte but letters, digits, "-._~" and the reserved characters in `kept`.
std::string percent_encode(std::string_view text, const char* kept = "");

}  // namespace dorvik
