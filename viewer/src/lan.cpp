#include "viewer/src/lan.h"

#include <algorithm>
#include <set>

#include "base/src/log.h"
#include "base/src/overloaded.h"
#include "base/src/text.h"
#include "base/src/thread.h"
#include "host/src/shared/lan.h"
#include "mdns/src/browser.h"

namespace dorvik::viewer {
namespace {

const Logger kLog("dorvik_viewer::lan");

/// The page rebuilds its list at each report, and anybody on the network can cause a change.
constexpr auto kReportSpacing = 500ms;

/// `consequence` says in the warning what a failure means for the user.
std::optional<mdns::Browser> start_browsing(std::string_view consequence) {
  auto browser = mdns::Browser::start();
  if (!browser) {
    kLog.warn("mDNS unavailable{}: {}", consequence, browser.error());
    return std::nullopt;
  }
  if (const auto browsing = browser->browse(shared::kLanServiceType); !browsing) {
    kLog.warn("mDNS browse failed{}: {}", consequence, browsing.error());
    return std::nullopt;
  }
  return std::move(*browser);
}

/// True when the event changed the map.
bool apply_event(LanHostMap& hosts, const mdns::BrowseEvent& event) {
  return match(
      event,
      [&](const mdns::ServiceResolved& resolved) {
        const mdns::Service& service = resolved.service;
        const auto node = service.property(shared::kLanNodeProperty);
        return node && hosts.update_lan_host(service.full_name, shared::kLanServiceType, *node,
                                             service.property(shared::kLanPairProperty) == "1");
      },
      [&](const mdns::ServiceRemoved& removed) {
        return hosts.remove_lan_host(removed.full_name);
      });
}

/// Until the browser is shut down. Changes that follow a report closely are reported together.
void follow_hosts(mdns::Browser& browser, HostsCallback& on_hosts) {
  LanHostMap hosts;
  Instant next_report;
  while (auto event = browser.next()) {
    if (!apply_event(hosts, *event)) continue;
    while (Clock::now() < next_report && (event = browser.next(next_report))) {
      apply_event(hosts, *event);
    }
    on_hosts(hosts.lan_host_list());
    next_report = Clock::now() + kReportSpacing;
  }
}

}  // namespace

bool LanHostMap::update_lan_host(const std::string& full_name, std::string_view type,
                                 std::string_view node, bool pair) {
  const std::string suffix = fmt::format(".{}", type);
  const std::size_t cut = full_name.ends_with(suffix) ? suffix.size() : 0;
  const HostEntry entry{
      .key = to_lower(node), .name = full_name.substr(0, full_name.size() - cut), .pair = pair};
  const auto [place, added] = hosts_.try_emplace(full_name, entry);
  return added || std::exchange(place->second, entry) != entry;
}

bool LanHostMap::remove_lan_host(const std::string& full_name) {
  return hosts_.erase(full_name) > 0;
}

std::vector<HostEntry> LanHostMap::lan_host_list() const {
  std::vector<HostEntry> list;
  std::set<std::string_view> listed;
  for (const auto& [full_name, host] : hosts_) {
    if (listed.insert(host.key).second) list.push_back(host);
  }
  std::ranges::sort(list, {}, [](const HostEntry& host) { return std::tie(host.name, host.key); });
  return list;
}

struct LanBrowse::Worker {
  mdns::Browser browser;
  std::jthread thread;

  explicit Worker(mdns::Browser started) : browser(std::move(started)) {}
  ~Worker() { browser.shut_down(); }
};

LanBrowse::LanBrowse(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}
LanBrowse::LanBrowse(LanBrowse&&) noexcept = default;
LanBrowse& LanBrowse::operator=(LanBrowse&&) noexcept = default;
LanBrowse::~LanBrowse() = default;

std::optional<LanBrowse> browse_lan_hosts(HostsCallback on_hosts) {
  auto started = start_browsing(", every host shows as offline");
  if (!started) return std::nullopt;

  auto worker = std::make_unique<LanBrowse::Worker>(std::move(*started));
  auto thread =
      start_thread("mdns", [&browser = worker->browser, on_hosts = std::move(on_hosts)]() mutable {
        follow_hosts(browser, on_hosts);
      });
  if (!thread) {
    kLog.warn("mDNS browse thread: {}", thread.error());
    return std::nullopt;
  }
  worker->thread = std::move(*thread);
  return LanBrowse(std::move(worker));
}

std::vector<SocketAddress> find_lan_host(std::string_view node_id_text, Duration limit) {
  auto browser = start_browsing("");
  if (!browser) return {};

  const Instant deadline = Clock::now() + limit;
  std::vector<SocketAddress> addresses;
  while (addresses.empty()) {
    const auto event = browser->next(deadline);
    if (!event) break;
    const auto* resolved = std::get_if<mdns::ServiceResolved>(&*event);
    if (!resolved || resolved->service.property(shared::kLanNodeProperty) != node_id_text) continue;
    for (const IpAddress& ip : resolved->service.ipv4_addresses) {
      addresses.push_back({ip, resolved->service.port});
    }
  }
  return addresses;
}

}  // namespace dorvik::viewer
