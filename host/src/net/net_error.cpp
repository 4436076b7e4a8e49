#include "host/src/net/net_error.h"

#include <array>

namespace dorvik::host {

std::string to_text(const NetError& error) {
  constexpr std::array kNames = {"codec", "read", "write", "datagram", "fragment"};
  return fmt::format("{}: {}", kNames[error.kind], error.cause);
}

}  // namespace dorvik::host
