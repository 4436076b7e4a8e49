#include "relay/src/options.h"

#include <map>

namespace dorvik::relay {

Result<ServerOptions> parse_options(std::span<const std::string_view> arguments) {
  std::map<std::string_view, std::string_view> values{
      {"--listen", ""}, {"--cert", ""}, {"--key", ""}};
  for (; !arguments.empty(); arguments = arguments.subspan(2)) {
    const std::string_view option = arguments[0];
    if (!values.contains(option)) return fail("unknown option {}", option);
    if (arguments.size() < 2) return fail("{} needs a value", option);
    values[option] = arguments[1];
  }
  for (const auto& [option, value] : values) {
    if (value.empty()) return fail("{} is missing", option);
  }

  const auto listen = parse_socket_address(values["--listen"]);
  if (!listen) return fail("{} is not an IP address with a port", values["--listen"]);
  return ServerOptions{.listen = *listen, .certificate = values["--cert"], .key = values["--key"]};
}

}  // namespace dorvik::relay
