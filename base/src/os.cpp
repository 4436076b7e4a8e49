#include "base/src/os.h"

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "base/src/text.h"

namespace dorvik {

std::optional<std::string> env_bytes(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return value;
}

std::optional<std::string> env_text(const char* name) {
  auto value = env_bytes(name);
  if (!value || !is_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<Path> env_absolute_path(const char* name) {
  const auto value = env_bytes(name);
  if (!value || !value->starts_with('/')) return std::nullopt;
  return *value;
}

Result<Fd> open_file(const Path& path, int flags, mode_t mode) {
  const int descriptor = TEMP_FAILURE_RETRY(::open(path.c_str(), flags | O_CLOEXEC, mode));
  if (descriptor < 0) return os_failure();
  return Fd(descriptor);
}

Result<Bytes> read_file(const Path& path) {
  const auto file = open_file(path, O_RDONLY);
  if (!file) return fail(file);
  Bytes contents;
  ByteArray<16384> chunk;
  while (true) {
    const ssize_t size = TEMP_FAILURE_RETRY(::read(file->get(), chunk.data(), chunk.size()));
    if (size < 0) return os_failure();
    if (size == 0) return contents;
    append(contents, ByteView(chunk).first(size));
  }
}

Result<> write_all(int descriptor, ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t size = TEMP_FAILURE_RETRY(::write(descriptor, bytes.data(), bytes.size()));
    if (size < 0) return os_failure();
    if (size == 0) return fail(std::errc::io_error, "failed to write whole buffer");
    bytes = bytes.subspan(size);
  }
  return {};
}

void survive_broken_pipes() {
  std::signal(SIGPIPE, [](int) {});
}

}  // namespace dorvik
