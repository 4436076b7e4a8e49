// One instance of each program per user: a lock, and a socket on which later starts can hand the
// running one a line of text. Safe on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::shared {

inline constexpr std::string_view kHostProgram = "dorvik-host";
inline constexpr std::string_view kAppProgram = "dorvik-app";

/// The line that asks the running host to show its pairing window.
inline constexpr std::string_view kOpenPairingLine = "open-pairing";

/// Whoever holds this is the running instance.
struct InstanceGuard {
  Fd lock;
  Fd listener;
};

/// Nothing when another process is the running instance.
Result<std::optional<InstanceGuard>> listen_single_instance(const Path& dir, std::string_view name);

Result<> send_instance_message(const Path& dir, std::string_view name, std::string_view message);

inline Result<std::optional<InstanceGuard>> listen_host_instance(const Path& dir) {
  return listen_single_instance(dir, kHostProgram);
}

inline Result<> notify_running_host(const Path& dir) {
  return send_instance_message(dir, kHostProgram, kOpenPairingLine);
}

/// Serves the socket for the rest of the process's life, on a thread of its own. `on_line` gets
/// the first line of each connection there, trimmed; anything but a short, whole line of UTF-8
/// is dropped.
void spawn_instance_listener(InstanceGuard guard,
                             std::move_only_function<void(std::string_view)> on_line);

}  // namespace dorvik::shared
