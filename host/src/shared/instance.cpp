#include "host/src/shared/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>

#include "base/src/clock.h"
#include "base/src/log.h"
#include "base/src/socket.h"
#include "base/src/text.h"
#include "base/src/thread.h"
#include "host/src/shared/store.h"

namespace dorvik::shared {
namespace {

const Logger kLog("dorvik_host::instance");

constexpr std::size_t kLongestLine = 4096;
/// Connections are served one after another, so a slow one may not hold up the next for long: this
/// is all the time a peer has for its whole line.
constexpr auto kLineTimeout = 1s;
constexpr auto kPauseAfterFailedAccept = 100ms;

Path socket_path(const Path& dir, std::string_view name) {
  return dir / fmt::format("{}.sock", name);
}

/// Whether `connection` has something to read before `deadline`.
bool readable_before(const Fd& connection, Instant deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    pollfd polled{.fd = connection.get(), .events = POLLIN};
    const int ready = poll(&polled, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::optional<std::string> read_line(Fd connection) {
  const Instant deadline = Clock::now() + kLineTimeout;
  std::array<char, kLongestLine> buffer;
  for (std::size_t filled = 0; filled < buffer.size() && readable_before(connection, deadline);) {
    const ssize_t size =
        TEMP_FAILURE_RETRY(read(connection.get(), &buffer[filled], buffer.size() - filled));
    if (size <= 0) break;
    filled += size;
    const auto lines = split({buffer.data(), filled}, '\n');
    if (lines.size() == 1) continue;
    if (!is_utf8(lines.front())) break;
    return std::string(trim(lines.front()));
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<InstanceGuard>> listen_single_instance(const Path& dir,
                                                            std::string_view name) {
  auto lock = open_file(dir / fmt::format("{}.lock", name), O_WRONLY | O_CREAT, 0666);
  if (!lock) return fail(lock);
  if (flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    return os_failure();
  }

  const Path path = socket_path(dir, name);
  if (const auto removed = remove_file_if_exists(path); !removed) return fail(removed);
  auto listener = open_unix_socket(path, ::bind);
  if (!listener) return fail(listener);
  if (listen(listener->get(), -1) != 0) return os_failure();
  return InstanceGuard{std::move(*lock), std::move(*listener)};
}

Result<> send_instance_message(const Path& dir, std::string_view name, std::string_view message) {
  const auto socket = open_unix_socket(socket_path(dir, name), ::connect);
  if (!socket) return fail(socket);
  return write_all(socket->get(), bytes_of(fmt::format("{}\n", message)));
}

void spawn_instance_listener(InstanceGuard guard,
                             std::move_only_function<void(std::string_view)> on_line) {
  auto instance_listener = [guard = std::move(guard), on_line = std::move(on_line)]() mutable {
    while (true) {
      Fd connection(accept4(guard.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) {
        std::this_thread::sleep_for(kPauseAfterFailedAccept);
      } else if (const auto line = read_line(std::move(connection))) {
        on_line(*line);
      }
    }
  };
  const auto started = start_detached_thread("", std::move(instance_listener));
  if (!started) kLog.fatal("failed to spawn thread: {}", started.error());
}

}  // namespace dorvik::shared
