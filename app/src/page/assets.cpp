#include "app/src/page/assets.h"

#include <algorithm>
#include <utility>

#include "base/src/embedded.h"

namespace dorvik::app {

/// Every file under web-client/app.
std::span<const EmbeddedFile> web_assets();

namespace {

constexpr std::pair<std::string_view, std::string_view> kContentTypes[] = {
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".json", "application/json"},
};

std::string_view content_type_of(std::string_view name) {
  for (const auto& [extension, type] : kContentTypes) {
    if (name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

/// As it is written: `parse_url` would resolve escapes and dot segments.
std::string_view path_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  constexpr std::string_view kBeforeAuthority = "://";
  const auto scheme_end = url.find(kBeforeAuthority);
  if (scheme_end == url.npos) return url;
  const auto path_start = url.find('/', scheme_end + kBeforeAuthority.size());
  return path_start == url.npos ? "/" : url.substr(path_start);
}

}  // namespace

std::optional<Asset> find_asset(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const auto files = web_assets();
  const auto file = std::ranges::find(files, path, &EmbeddedFile::name);
  if (file == files.end()) return std::nullopt;
  return Asset{file->contents, content_type_of(path)};
}

std::optional<Asset> serve_page_path(std::string_view url) {
  const std::string_view path = path_of(url);
  auto asset = find_asset(path);
  if (asset && path == "/session.js") asset->content_type = "text/javascript";
  return asset;
}

}  // namespace dorvik::app
