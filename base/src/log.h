// Structured logging, one line an event. Safe on any thread.
//
//   const Logger kLog("dorvik_host::video");
//   kLog.info("streaming {}", name, field("display", id));
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/format.h"

namespace dorvik {

enum class LogLevel { Trace, Debug, Info, Warn, Error, Off };

/// Says which targets are written, and from which level.
class LogFilter {
 public:
  /// Directives between commas: `target=level`, a bare level for all other targets, or a bare
  /// target for all of its events. The longest directive that an event's target begins with wins.
  static std::optional<LogFilter> parse(std::string_view directives);

  bool allows(std::string_view target, LogLevel level) const;

 private:
  std::vector<std::pair<std::string, LogLevel>> directives_;
};

/// Takes one whole line, with its line feed. Called by one thread at a time.
using LogSink = std::move_only_function<void(std::string_view line)>;

void write_to_stderr(std::string_view line);

/// Sets where the process logs. Until then, warnings and errors go to standard error.
void install_logger(LogFilter filter, LogSink sink);

/// A named value, written after the message as name=value.
template <typename T>
struct LogField {
  std::string_view name;
  const T& value;
};

template <typename T>
LogField<T> field(std::string_view name, const T& value) {
  return {name, value};
}

template <typename T>
std::string to_text(const LogField<T>& field) {
  return fmt::format("{}={}", field.name, field.value);
}

/// Writes events of one target. The fields of an event follow its message's arguments. Control
/// characters are escaped, so that a text from a peer cannot forge a line or drive a terminal.
class Logger {
 public:
  /// `target` is a string literal.
  constexpr explicit Logger(std::string_view target) : target_(target) {}

  /// A logger whose events also name a span, such as "viewer{session=3}".
  Logger within(std::string_view span) const;

  template <typename... Args>
  void trace(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Trace, message, args...);
  }
  template <typename... Args>
  void debug(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Debug, message, args...);
  }
  template <typename... Args>
  void info(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Info, message, args...);
  }
  template <typename... Args>
  void warn(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Warn, message, args...);
  }
  template <typename... Args>
  void error(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Error, message, args...);
  }

  /// Logs an error and aborts: for a broken build, or a process that cannot have its threads.
  template <typename... Args>
  [[noreturn]] void fatal(fmt::format_string<const Args&...> message, const Args&... args) const {
    abort_with(fmt::vformat(message, fmt::make_format_args(args...)));
  }

 private:
  template <typename... Args>
  void log(LogLevel level, fmt::string_view message, const Args&... args) const {
    if (!enabled(level)) return;
    std::string text = fmt::vformat(message, fmt::make_format_args(args...));
    (append_if_field(text, args), ...);
    write(level, text);
  }

  template <typename T>
  static void append_if_field(std::string& text, const LogField<T>& field) {
    (text += ' ') += to_text(field);
  }
  static void append_if_field(std::string&, const auto&) {}

  bool enabled(LogLevel level) const;
  void write(LogLevel level, std::string_view text) const;
  [[noreturn]] void abort_with(std::string_view text) const;

  std::string_view target_;
  std::string spans_;
};

}  // namespace dorvik
