#include "host/src/shared/store.h"

#include <charconv>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace dorvik::shared {
namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
/// After the writer's process id, in the name of a file being written.
constexpr std::string_view kTemporary = ".tmp";

/// The process that `write_atomically` names a temporary file so after: "<stem>.<pid>.tmp", the
/// process id in decimal as it writes it.
std::optional<pid_t> temporary_file_writer(std::string_view name) {
  if (!name.ends_with(kTemporary)) return std::nullopt;
  name.remove_suffix(kTemporary.size());
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view digits = name.substr(dot + 1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  const bool whole = error == std::errc{} && end == digits.data() + digits.size();
  if (!whole || pid <= 0 || digits.front() == '0') return std::nullopt;
  return pid;
}

Result<> create_with_parents(const Path& path) {
  std::error_code unknown;
  if (path.empty() || is_directory(path, unknown)) return {};
  if (const auto parent = create_with_parents(path.parent_path()); !parent) return parent;
  if (mkdir(path.c_str(), kPrivateDirMode) == 0) return {};
  const int error = errno;
  if (is_directory(path, unknown)) return {};  // Another process was quicker.
  return os_failure(error);
}

/// Writes the whole file, and then closes it.
Result<> write_and_close(Fd file, ByteView bytes) {
  if (const auto written = write_all(file.get(), bytes); !written) return written;
  if (TEMP_FAILURE_RETRY(fsync(file.get())) != 0) return os_failure();
  // Some file systems, a home directory on the network among them, report write errors only here.
  // The descriptor is gone whatever close answers, so it is never tried again; an interruption
  // came after the data was flushed.
  if (::close(file.release()) != 0 && errno != EINTR) return os_failure();
  return {};
}

/// Nothing is left of it when it cannot be put in place.
Result<> write_and_rename(const Path& temporary, const Path& path, ByteView bytes) {
  auto file = open_file(temporary, O_WRONLY | O_CREAT | O_TRUNC, kPrivateFileMode);
  if (!file) return fail(file);
  auto written = write_and_close(std::move(*file), bytes);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = os_failure();
  if (!written) std::ignore = remove_file_if_exists(temporary);
  return written;
}

}  // namespace

Result<Path> xdg_dir(const char* variable, const Path& under_home) {
  if (const auto base = env_absolute_path(variable)) return *base / "dorvik";
  if (const auto home = env_bytes("HOME")) return *home / under_home / "dorvik";
  return fail("HOME is not set");
}

Result<Path> host_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

Result<> create_private_dir(const Path& path) {
  if (const auto created = create_with_parents(path); !created) return created;
  if (chmod(path.c_str(), kPrivateDirMode) != 0) return os_failure();
  return {};
}

Result<bool> file_exists(const Path& path) {
  if (access(path.c_str(), F_OK) == 0) return true;
  if (errno == ENOENT) return false;
  return os_failure();
}

Result<std::optional<Bytes>> read_file_if_exists(const Path& path) {
  auto contents = read_file(path);
  if (contents) return std::move(*contents);
  if (contents.error().kind == std::errc::no_such_file_or_directory) return std::nullopt;
  return fail(contents);
}

Result<> remove_file_if_exists(const Path& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return os_failure();
  return {};
}

Result<> write_atomically(const Path& path, ByteView bytes) {
  if (path.has_parent_path()) {
    if (const auto created = create_private_dir(path.parent_path()); !created) return created;
  }
  const Path temporary = Path(path).replace_extension(fmt::format("{}{}", getpid(), kTemporary));
  return write_and_rename(temporary, path, bytes);
}

void remove_leftover_writes(const Path& dir) {
  std::error_code unreadable;
  for (std::filesystem::directory_iterator entry(dir, unreadable), end; !unreadable && entry != end;
       entry.increment(unreadable)) {
    std::error_code unknown;
    if (!entry->is_regular_file(unknown)) continue;
    const auto writer = temporary_file_writer(entry->path().filename().native());
    if (writer && kill(*writer, 0) != 0 && errno == ESRCH) {
      std::ignore = remove_file_if_exists(entry->path());
    }
  }
}

Result<Fd> lock_file(const Path& path, int flags, mode_t mode) {
  auto file = open_file(path, O_WRONLY | O_CREAT | flags, mode);
  if (file && TEMP_FAILURE_RETRY(flock(file->get(), LOCK_EX)) != 0) return os_failure();
  return file;
}

}  // namespace dorvik::shared
