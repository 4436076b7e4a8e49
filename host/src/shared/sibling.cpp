#include "host/src/shared/sibling.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "base/src/log.h"
#include "base/src/thread.h"
#include "host/src/shared/store.h"

namespace dorvik::shared {
namespace {

const Logger kLog("dorvik_host::sibling");

}  // namespace

// A session of its own keeps the terminal's Ctrl+C or hang-up for us from reaching the program.
Result<Child> start_program(std::string_view name, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{std::string(name)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const Handle<posix_spawn_file_actions_t, posix_spawn_file_actions_destroy> owner(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const Handle<posix_spawnattr_t, posix_spawnattr_destroy> attributes_owner(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
  }
  // Not every library opens its descriptors close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  Child child;
  const int error = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), environ);
  if (error != 0) return os_failure(error);
  return child;
}

Result<Child> start_sibling(std::string_view name, const std::vector<std::string>& arguments) {
  std::error_code error;
  Path beside = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return os_failure(error.value());
  beside.replace_filename(name);
  const Path program = file_exists(beside).value_or(false) ? beside : Path(name);
  return start_program(program.native(), arguments);
}

Result<> start_sibling_detached(std::string_view name, const std::vector<std::string>& arguments) {
  const auto child = start_sibling(name, arguments);
  if (!child) return fail(child);
  reap_child_detached(*child);
  return {};
}

Result<std::optional<bool>> try_reap_child(Child child) {
  int status = 0;
  const pid_t ended = waitpid(child.pid, &status, WNOHANG);
  if (ended < 0) return os_failure();
  if (ended == 0) return std::nullopt;
  return std::optional(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void reap_child_detached(Child child) {
  const auto started =
      start_detached_thread("", [child] { TEMP_FAILURE_RETRY(waitpid(child.pid, nullptr, 0)); });
  if (!started) kLog.fatal("failed to spawn thread: {}", started.error());
}

}  // namespace dorvik::shared
