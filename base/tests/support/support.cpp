#include "base/tests/support/support.h"

#include <array>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include "base/src/log.h"

namespace dorvik::test {
namespace {

void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

/// The reading end, then the writing end.
std::pair<Fd, Fd> make_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  return {Fd(ends[0]), Fd(ends[1])};
}

}  // namespace

bool eventually(const std::function<bool()>& condition) {
  for (const Instant deadline = patiently(); !condition(); std::this_thread::sleep_for(2ms)) {
    if (Clock::now() > deadline) return false;
  }
  return true;
}

std::string read_text(const Path& path) { return std::string(chars_of(must(read_file(path)))); }

void drain(const Path& pipe) {
  const Fd reader = must(open_file(pipe, O_RDONLY | O_NONBLOCK));
  std::array<char, 4096> buffer;
  for (bool heard = false; Clock::now() < patiently();) {
    const ssize_t got = read(reader.get(), buffer.data(), buffer.size());
    if (got == 0 && heard) return;
    heard = heard || got > 0;
    if (got <= 0) std::this_thread::sleep_for(1ms);
  }
}

void write_text(const Path& path, std::string_view text) {
  const Fd file = must(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  must(write_all(file.get(), bytes_of(text)));
}

TempDir::TempDir() {
  std::string name = std::filesystem::temp_directory_path() / "dorvik-XXXXXX";
  if (!mkdtemp(name.data())) throw std::system_error(errno, std::generic_category());
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value)
    : name_(name), before_(env_bytes(name)) {
  set_env(name, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, before_); }

struct LogCapture::Lines {
  std::mutex mutex;
  std::string text;
};

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
  install_logger(*LogFilter::parse("trace"), [lines = lines_](std::string_view line) {
    const std::lock_guard lock(lines->mutex);
    lines->text += line;
  });
}

LogCapture::~LogCapture() {
  install_logger(*LogFilter::parse("warn"), write_to_stderr);
  if (testing::Test::HasFailure() || std::uncaught_exceptions() > 0) write_to_stderr(text());
}

std::string LogCapture::text() const {
  const std::lock_guard lock(lines_->mutex);
  return lines_->text;
}

Process::Process(const std::vector<std::string>& command) {
  auto [its_input, input] = make_pipe();
  auto [output, its_output] = make_pipe();
  input_ = std::move(input);
  output_ = std::move(output);

  std::vector<char*> arguments;
  for (const auto& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const Handle<posix_spawn_file_actions_t, posix_spawn_file_actions_destroy> owner(&actions);
  posix_spawn_file_actions_adddup2(&actions, its_input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, its_output.get(), STDOUT_FILENO);
  const int error = posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
  if (error != 0) throw std::system_error(error, std::generic_category(), command[0]);
}

Process::~Process() {
  if (pid_ == 0) return;
  kill(pid_, SIGKILL);
  wait();
}

void Process::write(std::string_view text) { must(write_all(input_.get(), bytes_of(text))); }

std::optional<std::string> Process::read_line() {
  std::string line;
  for (char next = 0;; line += next) {
    pollfd readable{.fd = output_.get(), .events = POLLIN};
    if (TEMP_FAILURE_RETRY(poll(&readable, 1, kPatience / 1ms)) != 1) {
      throw std::runtime_error("a program said nothing for too long");
    }
    if (read(output_.get(), &next, 1) != 1)
      return line.empty() ? std::nullopt : std::optional(line);
    if (next == '\n') return line;
  }
}

int Process::wait() {
  int status = 0;
  TEMP_FAILURE_RETRY(waitpid(pid_, &status, 0));
  pid_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string shell(const std::string& command) {
  Process process({"sh", "-ec", command});
  process.close_input();
  std::string output;
  while (const auto line = process.read_line()) output += *line + '\n';
  if (process.wait() != 0) throw std::runtime_error("failed: " + command);
  return output;
}

}  // namespace dorvik::test
