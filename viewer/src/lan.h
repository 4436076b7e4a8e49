// Finds the hosts that advertise themselves on the local network. Safe on any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/address.h"
#include "base/src/clock.h"

namespace dorvik::viewer {

/// One host of the lists of paired and of nearby hosts.
struct HostEntry {
  /// The node id in lower case. A nearby host's is only what it claims, and may be malformed.
  std::string key;
  std::string name;
  /// Whether it takes requests to pair by code.
  bool pair = false;

  bool operator==(const HostEntry&) const = default;
};

/// The hosts seen on the network, by the full names of their services.
class LanHostMap {
 public:
  /// True when that changed anything.
  bool update_lan_host(const std::string& full_name, std::string_view type, std::string_view node,
                       bool pair);

  /// True when it was there.
  bool remove_lan_host(const std::string& full_name);

  /// One entry for each key, sorted by name.
  std::vector<HostEntry> lan_host_list() const;

 private:
  std::map<std::string, HostEntry> hosts_;
};

/// The running browse. Dropping it ends the "mdns" thread and waits for that.
class LanBrowse {
 public:
  struct Worker;
  explicit LanBrowse(std::unique_ptr<Worker> worker);
  LanBrowse(LanBrowse&&) noexcept;
  LanBrowse& operator=(LanBrowse&&) noexcept;
  ~LanBrowse();

 private:
  std::unique_ptr<Worker> worker_;
};

using HostsCallback = std::move_only_function<void(std::vector<HostEntry>)>;

/// Calls `on_hosts` on the "mdns" thread with the whole list when it has changed, at most twice a
/// second. Nothing, after a warning, when browsing cannot start.
std::optional<LanBrowse> browse_lan_hosts(HostsCallback on_hosts);

/// The IPv4 addresses of the host with this node id, ascending. Blocks until the host answers;
/// empty when `limit` passes first.
std::vector<SocketAddress> find_lan_host(std::string_view node_id_text, Duration limit);

}  // namespace dorvik::viewer
