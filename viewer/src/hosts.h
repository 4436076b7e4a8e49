// The hosts that this viewer has paired with, in paired-hosts.json of the data directory. Safe on
// any thread, and from several processes at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::viewer {

struct PairedHost {
  std::string name;
  /// In its text form. The list has one entry for each.
  std::string node_id;
  std::string ticket;

  bool operator==(const PairedHost&) const = default;
};

/// The most recently saved first. A missing file is the empty list.
Result<std::vector<PairedHost>> load_paired_hosts(const Path& dir);

/// Logs a failure and gives the empty list instead.
std::vector<PairedHost> load_paired_hosts_lenient(const Path& dir);

/// Puts the host first, in place of any with its node id. An unreadable list is kept as
/// paired-hosts.json.bad, here and when forgetting.
Result<> save_paired_host(const Path& dir, const PairedHost& host);

Result<> forget_paired_host(const Path& dir, std::string_view node_id);

}  // namespace dorvik::viewer
