// The walk-through's progress record and its file, which outlive each run of the walk-through.
// Any thread; callers serialise saves themselves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::shared {

struct Funnel {
  std::map<std::string, std::uint64_t> counts;

  bool operator==(const Funnel&) const = default;
};

struct Progress {
  bool first_run_done = false;
  bool dismissed = false;
  Funnel funnel;

  bool operator==(const Progress&) const = default;
};

std::string serialize_progress(const Progress& progress);
Result<Progress> parse_progress(std::string_view text);

/// Without a readable file: a fresh record, whose first run is done if any device is approved.
Progress load_onboarding_progress(const Path& dir);
Result<> write_onboarding_progress(const Path& dir, const Progress& progress);

}  // namespace dorvik::shared
