#include "app/src/handler/host_list.h"

#include <algorithm>

#include "base/src/log.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

HostEntries paired_host_entries(const Path& data_dir) {
  HostEntries entries;
  for (auto& host : viewer::load_paired_hosts_lenient(data_dir)) {
    entries.push_back({std::move(host.node_id), std::move(host.name)});
  }
  return entries;
}

}  // namespace

HostList::HostList(Shell& shell, Path data_dir)
    : shell_(shell), data_dir_(std::move(data_dir)), paired_(paired_host_entries(*data_dir_)) {}

HostList::HostList(Shell& shell, HostEntries paired, HostEntries nearby)
    : shell_(shell), paired_(std::move(paired)), nearby_(std::move(nearby)) {}

void HostList::tell_page() const { shell_.deliver_to_page(hosts_message(paired_, nearby_)); }

void HostList::set_nearby(HostEntries nearby) {
  nearby_ = std::move(nearby);
  tell_page();
}

bool HostList::pairs_by_code(const std::string& key) const {
  const auto is_it = [&](const viewer::HostEntry& host) { return host.key == key; };
  const auto offers = [&](const viewer::HostEntry& host) { return is_it(host) && host.pair; };
  return std::ranges::none_of(paired_, is_it) && std::ranges::any_of(nearby_, offers);
}

void HostList::add(const viewer::PairedHost& host) {
  if (data_dir_) {
    if (const auto saved = viewer::save_paired_host(*data_dir_, host); !saved) {
      kLog.error("paired, but saving the host failed: {}", saved.error());
    }
    paired_ = paired_host_entries(*data_dir_);
  } else {
    remove_entry(host.node_id);
    paired_.insert(paired_.begin(), {host.node_id, host.name});
  }
  tell_page();
}

void HostList::rename_paired_host(const std::string& key, const std::string& name) {
  if (!data_dir_) return;
  const auto hosts = viewer::load_paired_hosts_lenient(*data_dir_);
  const auto host = std::ranges::find_if(hosts, [&](const viewer::PairedHost& stored) {
    return stored.node_id == key && stored.name != name;
  });
  if (host == hosts.end()) return;
  if (const auto saved = viewer::save_paired_host(*data_dir_, {name, key, host->ticket}); !saved) {
    kLog.error("renaming {}: {}", key, saved.error());
    return;
  }
  paired_ = paired_host_entries(*data_dir_);
  tell_page();
}

void HostList::forget(const std::string& key) {
  if (data_dir_) {
    const auto forgotten = viewer::forget_paired_host(*data_dir_, key);
    if (!forgotten) kLog.error("forgetting {}: {}", key, forgotten.error());
  }
  remove_entry(key);
  tell_page();
}

void HostList::remove_entry(const std::string& key) {
  std::erase_if(paired_, [&](const viewer::HostEntry& host) { return host.key == key; });
}

}  // namespace dorvik::app
