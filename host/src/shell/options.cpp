#include "host/src/shell/options.h"

namespace dorvik::host {

const std::string_view kHostUsage =
    R"(usage: dorvik-host [--background] [--open-pairing] [--dump-h264 PATH]
                     [--bench-encoders] [--bind IP:PORT] [--advertise IP:PORT]...
  --background       start with the window hidden (as Tessary starts it): it shows for pairing,
                     and closing it hides it instead of quitting
  --open-pairing     show the pairing QR, in the host that already runs if there is one
  --dump-h264 PATH   debugging: also append the streamed H.264 (Annex B) to PATH
  --bench-encoders   development: time each H.264 encoder at 1920x1080 and 2560x1440 and exit
  --bind IP:PORT     listen on this one UDP socket instead of ephemeral ports (a published
                     container port: --bind 0.0.0.0:PORT)
  --advertise IP:PORT
                     add this address to the ticket and QR, where peers reach the bound port
                     through another machine (repeatable)
  --version          print the version and exit
environment:
  DORVIK_ENCODER   nvenc, vaapi or x264: use only that encoder
  DORVIK_LOG       a tracing filter instead of the default (dorvik_host=info)
  DISPLAY            the X server to capture and to show the window on; without a window no
                     device can pair
)";

namespace {

bool set_flag(HostOptions& options, std::string_view name) {
  bool* flag = name == "--background"       ? &options.background
               : name == "--open-pairing"   ? &options.open_pairing
               : name == "--bench-encoders" ? &options.benchmark
                                            : nullptr;
  if (flag) *flag = true;
  return flag != nullptr;
}

bool set_value(HostOptions& options, std::string_view name, std::string_view value) {
  const auto address = parse_socket_address(value);
  if (name == "--dump-h264") {
    options.dump_h264 = value;
  } else if (name == "--bind" && address) {
    options.bind = address;
  } else if (name == "--advertise" && address) {
    options.advertise.push_back(*address);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<HostOptions> parse_host_options(std::span<const std::string_view> arguments) {
  HostOptions options;
  for (auto next = arguments.begin(); next != arguments.end();) {
    const std::string_view name = *next++;
    if (set_flag(options, name)) continue;
    if (next == arguments.end() || !set_value(options, name, *next++)) return std::nullopt;
  }
  return options;
}

}  // namespace dorvik::host
