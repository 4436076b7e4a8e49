// Strict JSON reading, and writing in the exact forms our files and peers expect. Any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/src/result.h"

namespace dorvik {

/// Objects keep their keys in the order they were added.
using Json = nlohmann::ordered_json;

/// Exactly one value, with no repeated key and at most 128 levels.
Result<Json> parse_json(std::string_view text);

enum class KeyOrder { AsAdded, Sorted };

/// Compact, with numbers in their shortest exact form and null for those that are not finite.
std::string json_text(const Json& value, KeyOrder order = KeyOrder::AsAdded);

/// The failure for a value that is not what was `expected`, such as "a sequence".
std::unexpected<Error> wrong_json_type(const Json& value, std::string_view expected);

template <typename T>
concept JsonField =
    std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, std::uint64_t> ||
    std::same_as<T, double> || std::same_as<T, Json>;

/// The value, if it has exactly that type; only `double` takes any number.
template <JsonField T>
Result<T> json_as(const Json& value);

/// Reads the fields of an object and remembers the first failure. Unknown keys are ignored.
///
///   JsonRecord record(json, "struct Host");
///   return record.finish(Host{record.required<std::string>("name"), ...});
class JsonRecord {
 public:
  JsonRecord(const Json& object, std::string_view name);

  template <JsonField T>
  T required(std::string_view key) {
    if (!find(key)) note(fail("missing field `{}`", key).error());
    return defaulted<T>(key);
  }

  /// May be absent, but not null.
  template <JsonField T>
  T defaulted(std::string_view key) {
    const Json* field = find(key);
    if (!field) return T{};
    auto value = json_as<T>(*field);
    if (value) return std::move(*value);
    note(value.error());
    return T{};
  }

  /// May be absent or null.
  template <JsonField T>
  std::optional<T> optional(std::string_view key) {
    const Json* field = find(key);
    if (!field || field->is_null()) return std::nullopt;
    return std::optional<T>(std::in_place, defaulted<T>(key));
  }

  /// `value`, unless a field could not be read.
  template <typename T>
  Result<T> finish(T value) const {
    if (error_) return std::unexpected(*error_);
    return value;
  }

 private:
  const Json* find(std::string_view key) const;
  void note(Error error);

  const Json& object_;
  std::optional<Error> error_;
};

}  // namespace dorvik
