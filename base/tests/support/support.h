// What the tests of every component share.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/src/clock.h"
#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::test {

/// How long a test waits for what must happen. Generous: it only matters when the test fails.
inline constexpr Duration kPatience = 30s;

inline Instant patiently() { return Clock::now() + kPatience; }

/// The value of a result that must be a success. Otherwise the test fails and ends, also from
/// inside a coroutine, where ASSERT cannot be used.
template <typename T, typename E>
T must(Result<T, E> result) {
  if (!result) throw std::runtime_error(fmt::format("unexpected failure: {}", result.error()));
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

template <typename T>
T must(std::optional<T> value) {
  if (!value) throw std::runtime_error("unexpectedly nothing");
  return std::move(*value);
}

/// The text of a result's error, or "no failure".
template <typename T, typename E>
std::string failure_of(const Result<T, E>& result) {
  return result ? "no failure" : fmt::format("{}", result.error());
}

/// Blocks until `condition` holds. False when patience runs out first.
bool eventually(const std::function<bool()>& condition);

std::string read_text(const Path& path);
/// Reads what is written into the pipe, letting a writer that waits on it go on, until one has
/// come and has closed it.
void drain(const Path& pipe);
void write_text(const Path& path, std::string_view text);

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  ~TempDir();

  const Path& path() const { return path_; }
  Path operator/(const Path& name) const { return path_ / name; }

 private:
  Path path_;
};

/// Sets an environment variable, or unsets it, for a while.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ScopedEnv(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  const char* name_;
  std::optional<std::string> before_;
};

/// Collects everything the process logs, and prints it if the test fails.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  ~LogCapture();

  std::string text() const;
  bool contains(std::string_view wanted) const { return text().contains(wanted); }

 private:
  struct Lines;
  std::shared_ptr<Lines> lines_;
};

/// A program found through PATH, with pipes to its input and output. Killed when dropped.
class Process {
 public:
  explicit Process(const std::vector<std::string>& command);
  Process(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }
  void write(std::string_view text);
  void close_input() { input_ = Fd(); }
  /// Without its line feed; nothing at the end of the output.
  std::optional<std::string> read_line();
  /// The exit status, or 128 plus the signal that ended it.
  int wait();

 private:
  pid_t pid_ = 0;
  Fd input_;
  Fd output_;
};

/// Runs a shell command that must succeed, and returns its output.
std::string shell(const std::string& command);

}  // namespace dorvik::test
