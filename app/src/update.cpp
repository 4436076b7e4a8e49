#include "app/src/update.h"

#include "base/src/clock.h"
#include "base/src/json.h"
#include "base/src/log.h"
#include "base/src/text.h"
#include "base/src/thread.h"
#include "proto/src/build_settings.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::update::check");

/// Leaves the start-up to what the user is waiting for.
constexpr auto kFirstCheckDelay = 10s;
constexpr auto kCheckInterval = 24h;

bool is_on_update_host(const Url& url) {
  return url.scheme == "https" && url.host == proto::kBuildSettings.site_host &&
         !url.has_credentials && !url.port;
}

void run_update_check(const std::string& url,
                      const std::function<void(UpdateAvailable)>& announce) {
  const auto client = build_http_client();
  if (!client) return kLog.debug("update check: {}", client.error());
  std::this_thread::sleep_for(kFirstCheckDelay);
  while (true) {
    const auto manifest = fetch_manifest(*client, url);
    if (!manifest) {
      kLog.debug("update check: {}", manifest.error());
    } else if (auto update = check_manifest(*manifest, proto::kBuildSettings.version)) {
      kLog.info("Tessary {} is available", update->version);
      announce(std::move(*update));
    }
    std::this_thread::sleep_for(kCheckInterval);
  }
}

}  // namespace

std::string built_in_manifest_url() {
  return fmt::format("https://{}/desktop/latest.json", proto::kBuildSettings.site_host);
}

std::optional<std::string> update_manifest_url(std::optional<std::string> setting) {
  if (!setting) return built_in_manifest_url();
  if (setting->empty()) return std::nullopt;
  return setting;
}

void start_update_thread(std::string url, std::function<void(UpdateAvailable)> announce) {
  const auto started = start_detached_thread(
      "update",
      [url = std::move(url), announce = std::move(announce)] { run_update_check(url, announce); });
  if (!started) kLog.debug("update check thread: {}", started.error());
}

Result<std::string> fetch_manifest(const HttpClient& client, const std::string& url) {
  auto answer = client.send({.url = url});
  if (!answer && answer.error().kind == kHttpBodyTooLarge)
    return fail("the manifest is over 64 KiB");
  if (!answer) return fail(answer);
  if (answer->status >= 400 && answer->status <= 599) return fail("HTTP {}", answer->status);
  if (!is_utf8(answer->body)) return fail("the manifest is not UTF-8");
  return std::move(answer->body);
}

std::optional<UpdateAvailable> check_manifest(std::string_view text,
                                              std::string_view running_version) {
  const auto json = parse_json(text);
  if (!json) return std::nullopt;
  JsonRecord record(*json, "struct Manifest");
  const auto manifest = record.finish(UpdateAvailable{
      .version = record.required<std::string>("version"),
      .url = record.required<std::string>("url"),
  });
  if (!manifest) return std::nullopt;

  const auto url = parse_url(manifest->url);
  if (!url || !is_on_update_host(*url)) return std::nullopt;
  const auto offered = parse_version(manifest->version);
  const auto running = parse_version(running_version);
  if (!offered || !running || *offered <= *running) return std::nullopt;
  return UpdateAvailable{manifest->version, url->text};
}

std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text) {
  std::array<std::uint64_t, 3> version{};
  const auto pieces = split(text, '.');
  if (pieces.size() != version.size() || text.contains('+')) return std::nullopt;
  for (std::size_t i = 0; i < version.size(); ++i) {
    const auto number = parse_unsigned<std::uint64_t>(pieces[i]);
    if (!number) return std::nullopt;
    version[i] = *number;
  }
  return version;
}

}  // namespace dorvik::app
