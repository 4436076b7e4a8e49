#include "app/src/options.h"

#include <algorithm>
#include <utility>

#include "app/src/update.h"
#include "base/src/text.h"
#include "viewer/src/link.h"

namespace dorvik::app {
namespace {

constexpr std::string_view kUsage =
    R"(usage: dorvik-app ["tessary://pair?…"] [--fixture hosts|session|first] [--play FILE] [--navigate N] [--seconds N] [--lang en|es] [--verbose]
  tessary://pair?…    pair with the computer whose Tessary shows this link, once confirmed; also
                     dorvik://pair?…; any other tessary:// or dorvik:// link only opens the app
  --fixture hosts    development: the iPad screenshots' four Macs in the list and one more on this
                     network, in a profile of their own, with no mDNS browse
  --fixture session  the same, and the first Mac's «Conectar» pressed 3 s after the page loads
  --fixture first    a first run: nothing paired, the fixture's «Office iMac» on this network
  --play FILE     development, with --fixture: the session's picture, an Annex B H.264 file handed
                  over at the host's frame rate, looping: to the page, whose WebCodecs decodes it
                  into the session's <video> (Windows), or to the app's own decoder (Linux)
  --navigate N    development, with --fixture: the page reloads N seconds after it loads, once,
                  as F5 or a renderer that died would, which ends the session and the keys
  --seconds N     development: quit after N seconds; with --play, after N seconds of video, logging
                  the whole run's latency
  --lang en|es    development: the page in that language instead of the system's
  --verbose       development: log every key typed into the window, keystrokes included
  --bench-decoders FILE
                  development, Linux: time each H.264 decoder on the Annex B FILE and exit
  --version       print the version and exit
On start, outside --fixture, it starts the dorvik-host next to it (Linux: else on PATH), which
exits at once if one already runs. One app per user, outside --fixture: a second start hands its
link to the running one, which comes to the front, and exits.
environment:
  DORVIK_NO_HOST=1  development: do not start dorvik-host
  DORVIK_UPDATE_URL=URL  Windows direct download and Linux: the update manifest to check instead
                      of {}; empty, no update check
)";

std::optional<FixtureKind> parse_fixture(std::string_view text) {
  for (const auto kind : {FixtureKind::Hosts, FixtureKind::Session, FixtureKind::First}) {
    if (text == to_text(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<std::string> parse_language(std::string_view text) {
  if (text != "en" && text != "es") return std::nullopt;
  return std::string(text);
}

/// False for an unknown option, or a value that the option does not take.
bool set_option(AppOptions& options, std::string_view name, std::string_view value) {
  const auto set = [](auto& option, auto parsed) { return (option = parsed).has_value(); };
  if (name == "--fixture") return set(options.fixture, parse_fixture(value));
  if (name == "--play") return set(options.play_path, value);
  if (name == "--navigate") return set(options.navigate, parse_unsigned<std::uint64_t>(value));
  if (name == "--seconds") return set(options.seconds, parse_unsigned<std::uint64_t>(value));
  if (name == "--lang") return set(options.lang, parse_language(value));
  if (name == "--bench-decoders") return set(options.bench_path, value);
  return false;
}

}  // namespace

std::string_view to_text(FixtureKind kind) {
  switch (kind) {
    case FixtureKind::Hosts:
      return "hosts";
    case FixtureKind::Session:
      return "session";
    case FixtureKind::First:
      return "first";
  }
  std::unreachable();
}

std::optional<AppOptions> parse_options(std::span<const std::string_view> arguments) {
  if (!std::ranges::all_of(arguments, is_utf8)) return std::nullopt;
  AppOptions options;
  for (auto next = arguments.begin(); next != arguments.end();) {
    const std::string_view argument = *next++;
    if (argument == "--verbose") {
      options.verbose = true;
    } else if (viewer::is_app_scheme(argument)) {
      if (options.link) return std::nullopt;
      if (viewer::is_pair_link(argument)) options.link = argument;
    } else if (next == arguments.end() || !set_option(options, argument, *next++)) {
      return std::nullopt;
    }
  }
  if ((options.play_path || options.navigate) && !options.fixture) return std::nullopt;
  return options;
}

std::string usage_text() { return fmt::format(kUsage, built_in_manifest_url()); }

}  // namespace dorvik::app
