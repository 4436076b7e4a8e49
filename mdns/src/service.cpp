#include "mdns/src/service.h"

#include "base/src/text.h"

namespace dorvik::mdns {

std::optional<std::string> Service::property(std::string_view key) const {
  for (const std::string_view entry : txt) {
    const std::size_t equals = entry.find('=');
    if (to_ascii_lower(entry.substr(0, equals)) != to_ascii_lower(key)) continue;
    const std::string_view value = equals == entry.npos ? "" : entry.substr(equals + 1);
    return std::string(is_utf8(value) ? value : "");
  }
  return std::nullopt;
}

}  // namespace dorvik::mdns
