#include "host/src/shell/logging.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/src/log.h"
#include "host/src/shared/store.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::linux_main");

constexpr std::string_view kBuiltInFilter = "dorvik_host=info,warn";
constexpr mode_t kPrivateFile = 0600;

LogFilter log_filter() {
  const auto wanted = env_text("DORVIK_LOG");
  if (auto filter = wanted ? LogFilter::parse(*wanted) : std::nullopt) return *filter;
  return *LogFilter::parse(kBuiltInFilter);
}

Result<Fd> open_log_file() {
  const auto dir = host_state_dir();
  if (!dir) return fail(dir);
  auto file = open_file(*dir / "host.log", O_WRONLY | O_APPEND | O_CREAT, kPrivateFile);
  // It may have been there already, with wider rights.
  if (file && fchmod(file->get(), kPrivateFile) != 0) return os_failure();
  return file;
}

}  // namespace

Result<Path> host_state_dir() {
  auto dir = shared::xdg_dir("XDG_STATE_HOME", ".local/state");
  if (!dir) return dir;
  if (const auto created = shared::create_private_dir(*dir); !created) return fail(created);
  return dir;
}

void init_logging() {
  auto file = open_log_file();
  if (!file) {
    install_logger(log_filter(), write_to_stderr);
    kLog.warn("logging to a file failed: {}", file.error());
    return;
  }
  install_logger(log_filter(), [file = std::move(*file)](std::string_view line) {
    write_to_stderr(line);
    // A full disk must not stop the host, and there is nowhere better to report it.
    std::ignore = write_all(file.get(), bytes_of(line));
  });
}

}  // namespace dorvik::host
