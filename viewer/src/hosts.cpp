#include "viewer/src/hosts.h"

#include "base/src/json.h"
#include "base/src/log.h"
#include "host/src/shared/store.h"

namespace dorvik::viewer {
namespace {

const Logger kLog("dorvik_viewer::hosts::sealed");

constexpr std::string_view kListFile = "paired-hosts.json";
constexpr std::string_view kSetAsideFile = "paired-hosts.json.bad";
constexpr std::string_view kLockFile = "paired-hosts.lock";

/// An object, or just its three values in order.
Result<PairedHost> read_host(const Json& entry) {
  if (entry.is_array()) {
    if (entry.size() != 3) {
      return fail("invalid length {}, expected struct PairedHost with 3 elements", entry.size());
    }
    return read_host(Json{{"name", entry[0]}, {"nodeID", entry[1]}, {"ticket", entry[2]}});
  }
  JsonRecord record(entry, "struct PairedHost");
  return record.finish(PairedHost{.name = record.required<std::string>("name"),
                                  .node_id = record.required<std::string>("nodeID"),
                                  .ticket = record.required<std::string>("ticket")});
}

std::string list_text(const std::vector<PairedHost>& hosts) {
  Json list = Json::array();
  for (const auto& [name, node_id, ticket] : hosts) {
    list.push_back(Json{{"name", name}, {"nodeID", node_id}, {"ticket", ticket}});
  }
  return json_text(list);
}

Result<Fd> lock_paired_hosts(const Path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return os_failure(error.value());
  return shared::lock_file(dir / kLockFile, 0, 0666);
}

Result<std::vector<PairedHost>> load_paired_hosts_or_set_aside(const Path& dir) {
  auto hosts = load_paired_hosts(dir);
  if (hosts) return hosts;
  const Path set_aside = dir / kSetAsideFile;
  kLog.error("paired hosts unreadable, kept as {}: {}", set_aside.string(), hosts.error());
  if (std::rename((dir / kListFile).c_str(), set_aside.c_str()) != 0) return os_failure();
  return {};
}

/// Removes the entries with that node id, and puts `replacement` first.
Result<> replace_entry(const Path& dir, std::string_view node_id,
                       const std::optional<PairedHost>& replacement) {
  const auto lock = lock_paired_hosts(dir);
  if (!lock) return fail(lock);
  auto hosts = load_paired_hosts_or_set_aside(dir);
  if (!hosts) return fail(hosts);
  std::erase_if(*hosts, [node_id](const PairedHost& host) { return host.node_id == node_id; });
  if (replacement) hosts->insert(hosts->begin(), *replacement);
  return shared::write_atomically(dir / kListFile, bytes_of(list_text(*hosts)));
}

}  // namespace

Result<std::vector<PairedHost>> load_paired_hosts(const Path& dir) {
  const auto file = shared::read_file_if_exists(dir / kListFile);
  if (!file) return fail(file);
  if (!*file) return {};
  const auto list = parse_json(chars_of(**file));
  if (!list) return fail(list);
  if (!list->is_array()) return wrong_json_type(*list, "a sequence");

  std::vector<PairedHost> hosts;
  for (const Json& entry : *list) {
    auto host = read_host(entry);
    if (!host) return fail(host);
    hosts.push_back(std::move(*host));
  }
  return hosts;
}

std::vector<PairedHost> load_paired_hosts_lenient(const Path& dir) {
  auto hosts = load_paired_hosts(dir);
  if (hosts) return std::move(*hosts);
  kLog.error("paired hosts unreadable, starting with none: {}", hosts.error());
  return {};
}

Result<> save_paired_host(const Path& dir, const PairedHost& host) {
  return replace_entry(dir, host.node_id, host);
}

Result<> forget_paired_host(const Path& dir, std::string_view node_id) {
  return replace_entry(dir, node_id, std::nullopt);
}

}  // namespace dorvik::viewer
