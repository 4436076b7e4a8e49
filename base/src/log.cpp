#include "base/src/log.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include <fmt/chrono.h>

#include "base/src/clock.h"
#include "base/src/os.h"
#include "base/src/text.h"

namespace dorvik {
namespace {

constexpr std::array<std::string_view, 6> kLevelNames = {"TRACE", "DEBUG", "INFO",
                                                         "WARN",  "ERROR", "OFF"};

struct Output {
  std::mutex mutex;
  LogFilter filter = *LogFilter::parse("warn");
  LogSink sink = write_to_stderr;
};

/// Never destroyed: detached threads may log while the process exits.
Output& output() {
  static auto* const instance = new Output;
  return *instance;
}

std::optional<LogLevel> parse_level(std::string_view text) {
  const auto found = std::ranges::find(kLevelNames, to_upper(text));
  if (found == kLevelNames.end()) return std::nullopt;
  return static_cast<LogLevel>(found - kLevelNames.begin());
}

bool is_target(std::string_view text) {
  return !text.empty() && std::ranges::all_of(to_ascii_lower(text), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-';
  });
}

std::string escape_controls(std::string_view text) {
  std::string escaped;
  for (const char32_t c : decode_utf8(text)) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (is_control(c) || c == U'\u2028' || c == U'\u2029') {
      escaped += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
    } else {
      escaped += encode_utf8({&c, 1});
    }
  }
  return escaped;
}

std::string time_stamp() {
  const std::uint64_t micros = now_unix_micros();
  const auto seconds = static_cast<std::time_t>(micros / 1'000'000);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06}Z", fmt::gmtime(seconds), micros % 1'000'000);
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view directives) {
  LogFilter filter;
  for (std::string_view directive : split(directives, ',')) {
    directive = trim(directive);
    if (directive.empty()) continue;
    const auto sides = split(directive, '=');
    const auto level = parse_level(sides.back());
    if (sides.size() == 1 && level) {
      filter.directives_.emplace_back("", *level);
    } else if (is_target(sides.front()) && (sides.size() == 1 || (sides.size() == 2 && level))) {
      filter.directives_.emplace_back(sides.front(), level.value_or(LogLevel::Trace));
    } else {
      return std::nullopt;
    }
  }
  if (filter.directives_.empty()) return std::nullopt;
  return filter;
}

bool LogFilter::allows(std::string_view target, LogLevel level) const {
  LogLevel least = LogLevel::Off;
  std::size_t longest = 0;
  for (const auto& [prefix, its_level] : directives_) {
    if (!target.starts_with(prefix) || prefix.size() < longest) continue;
    longest = prefix.size();
    least = its_level;
  }
  return level >= least;
}

void write_to_stderr(std::string_view line) {
  std::ignore = write_all(STDERR_FILENO, bytes_of(line));
}

void install_logger(LogFilter filter, LogSink sink) {
  const std::lock_guard lock(output().mutex);
  output().filter = std::move(filter);
  output().sink = std::move(sink);
}

Logger Logger::within(std::string_view span) const {
  Logger inner = *this;
  inner.spans_ += fmt::format("{}: ", span);
  return inner;
}

bool Logger::enabled(LogLevel level) const {
  const std::lock_guard lock(output().mutex);
  return output().filter.allows(target_, level);
}

void Logger::write(LogLevel level, std::string_view text) const {
  const std::string line =
      fmt::format("{} {:>5} {}{}: {}\n", time_stamp(), kLevelNames[std::to_underlying(level)],
                  escape_controls(spans_), target_, escape_controls(text));
  const std::lock_guard lock(output().mutex);
  output().sink(line);
}

void Logger::abort_with(std::string_view text) const {
  write(LogLevel::Error, text);
  std::abort();
}

}  // namespace dorvik
