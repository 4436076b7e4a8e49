// Failures as values: every fallible operation returns a `Result`.
#pragma once

#include <cerrno>
#include <expected>
#include <string>
#include <system_error>
#include <utility>

#include "base/src/format.h"

namespace dorvik {

/// A short English text, with a kind for the few callers that must tell failures apart.
struct Error {
  std::string text;
  std::errc kind{};
};

inline const std::string& to_text(const Error& error) { return error.text; }

template <typename T = void, typename E = Error>
using Result = std::expected<T, E>;

/// `return fail("{} is not a key", name);`
template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> text, Args&&... args) {
  return std::unexpected(Error{fmt::format(text, std::forward<Args>(args)...)});
}

/// As above, with a kind.
template <typename... Args>
std::unexpected<Error> fail(std::errc kind, fmt::format_string<Args...> text, Args&&... args) {
  return std::unexpected(Error{fmt::format(text, std::forward<Args>(args)...), kind});
}

/// Passes another result's failure on: `if (!bytes) return fail(bytes);`
template <typename T, typename E>
std::unexpected<E> fail(const Result<T, E>& failed) {
  return std::unexpected(failed.error());
}

/// The failure of the system call that has just set `errno`.
inline std::unexpected<Error> os_failure(int number = errno) {
  return std::unexpected(Error{std::generic_category().message(number), std::errc{number}});
}

}  // namespace dorvik
