#include "app/src/desktop.h"

#include "base/src/text.h"
#include "host/src/shared/sibling.h"
#include "host/src/shared/store.h"

namespace dorvik::app {

Result<Path> viewer_data_dir() {
  const auto dir = shared::host_data_dir();
  if (!dir) return fail(dir);
  return *dir / "dorvik-viewer";
}

Result<Path> runtime_dir() {
  if (auto dir = env_absolute_path("XDG_RUNTIME_DIR")) return std::move(*dir);
  const auto dir = viewer_data_dir();
  if (!dir) return fail(dir);
  if (const auto created = shared::create_private_dir(*dir); !created) return fail(created);
  return dir;
}

Result<Path> webview_data_dir(bool fixture) {
  const auto dir = viewer_data_dir();
  if (!dir) return fail(dir);
  return *dir / (fixture ? "webkit-fixture" : "webkit");
}

std::string device_name(const Path& hostname_file) {
  const Bytes contents = read_file(hostname_file).value_or(Bytes{});
  const std::string_view name = is_utf8(chars_of(contents)) ? trim(chars_of(contents)) : "";
  return std::string(name.empty() ? "Linux PC" : name);
}

void open_external(const std::string& url) {
  if (const auto opener = shared::start_program("xdg-open", {url})) {
    shared::reap_child_detached(*opener);
  }
}

}  // namespace dorvik::app
