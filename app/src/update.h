// Looks for a newer version once a day. Nothing is downloaded: the page only offers the link.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/https.h"

namespace dorvik::app {

struct UpdateAvailable {
  std::string version;
  std::string url;

  bool operator==(const UpdateAvailable&) const = default;
};

/// The manifest on the makers' site.
std::string built_in_manifest_url();

/// `setting` is the value of DORVIK_UPDATE_URL. Nothing when it switches the check off.
std::optional<std::string> update_manifest_url(std::optional<std::string> setting);

/// Starts the detached "update" thread, which calls `announce` at each check that finds something.
void start_update_thread(std::string url, std::function<void(UpdateAvailable)> announce);

Result<std::string> fetch_manifest(const HttpClient& client, const std::string& url);

/// What to offer, if the manifest names a newer version that is to be had from the makers' site.
std::optional<UpdateAvailable> check_manifest(std::string_view text,
                                              std::string_view running_version);

/// Major, minor and patch.
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text);

}  // namespace dorvik::app
