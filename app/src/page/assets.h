// The web client's files, served from the program's own image. Safe on any thread.
#pragma once

#include <optional>
#include <string_view>

namespace dorvik::app {

/// Both texts live as long as the program.
struct Asset {
  std::string_view contents;
  std::string_view content_type;
};

/// The file at a path below the web root; the root itself is the page.
std::optional<Asset> find_asset(std::string_view path);

/// The answer to a request for `url`, of which only the path counts. Nothing means "not found".
std::optional<Asset> serve_page_path(std::string_view url);

}  // namespace dorvik::app
