#include "app/src/page/policy.h"

#include "app/src/desktop.h"
#include "app/src/fixture/samples.h"
#include "base/src/log.h"
#include "proto/src/build_settings.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

/// With the slash, so that no longer host name passes for it.
constexpr std::string_view kPageOrigin = "dorvik://localhost/";

}  // namespace

std::string start_url(const AppOptions& options) {
  auto url = fmt::format("{}index.html?version={}", kPageOrigin, proto::kBuildSettings.version);
  if (options.fixture) url += fmt::format("&fixture={}", *options.fixture);
  if (options.navigate) url += fmt::format("&navigate={}", *options.navigate);
  if (options.lang) url += fmt::format("&lang={}", *options.lang);
  return url;
}

std::vector<std::string> start_up_scripts(const AppOptions& options) {
  std::vector<std::string> scripts{
      fmt::format("window.ipc = window.webkit.messageHandlers.{};", kPageChannel),
      fmt::format("window.dorvikSiteHost = {:?};", proto::kBuildSettings.site_host),
      "window.dorvikLinux = true;"};
  if (options.fixture) scripts.emplace_back(fixture_script());
  return scripts;
}

void accept_page_message(const EventProxy& proxy, std::string_view page_url, std::string text) {
  if (page_url.starts_with(kPageOrigin)) {
    proxy.send(event::PageMessage{std::move(text)});
  } else {
    kLog.warn("ignoring a message from {}", page_url);
  }
}

bool allow_navigation(const EventProxy& proxy, std::string url) {
  const bool allowed = url.starts_with(kPageOrigin);
  proxy.send(event::Navigation{std::move(url), allowed});
  return allowed;
}

void open_external_link(const std::string& url) {
  if (url.starts_with("https://")) open_external(url);
}

}  // namespace dorvik::app
