// The command line of dorvik-app.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/os.h"

namespace dorvik::app {

/// Which sample computers a development run shows in place of real ones.
enum class FixtureKind { Hosts, Session, First };

std::string_view to_text(FixtureKind kind);

struct AppOptions {
  /// A pairing link.
  std::optional<std::string> link;
  std::optional<FixtureKind> fixture;
  std::optional<Path> play_path;
  /// Seconds until the page reloads.
  std::optional<std::uint64_t> navigate;
  /// Seconds until the program quits.
  std::optional<std::uint64_t> seconds;
  std::optional<std::string> lang;
  bool verbose = false;
  std::optional<Path> bench_path;
};

/// Takes the arguments after the program's name. Nothing for a usage error.
std::optional<AppOptions> parse_options(std::span<const std::string_view> arguments);

/// Ends with a line feed.
std::string usage_text();

}  // namespace dorvik::app
