#include "base/src/json.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace dorvik {
namespace {

constexpr int kDeepestNesting = 128;

/// Adds to the library's parser the checks it lacks. Throws `Error`, which `parse_json` catches.
class Strictness {
 public:
  bool operator()(int depth, Json::parse_event_t event, const Json& parsed) {
    using enum Json::parse_event_t;
    if ((event == object_start || event == array_start) && depth >= kDeepestNesting) {
      throw Error{"recursion limit exceeded"};
    }
    if (event == object_start) keys_.emplace_back();
    if (event == object_end) keys_.pop_back();
    if (event == key && !keys_.back().insert(parsed.get<std::string>()).second) {
      throw fail("duplicate field `{}`", parsed.get<std::string>()).error();
    }
    return true;
  }

 private:
  std::vector<std::set<std::string>> keys_;
};

std::string number_text(double number) {
  if (!std::isfinite(number)) return "null";
  const std::string text = fmt::format("{}", number);
  const std::size_t e = text.find('e');
  if (e == text.npos) return text.contains('.') ? text : text + ".0";

  std::string digits = text.substr(0, e);
  const int exponent = std::stoi(text.substr(e + 1));
  // fmt turns to exponents below 1e-4, our files only below 1e-5.
  if (exponent != -5) return fmt::format("{}e{}", digits, exponent);
  std::erase_if(digits, [](char c) { return c == '.' || c == '-'; });
  return fmt::format("{}0.0000{}", number < 0 ? "-" : "", digits);
}

std::string scalar_text(const Json& value) {
  if (value.is_number_float()) return number_text(value.get<double>());
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  // The library would skip a byte order mark and take a zero byte for the end of the text.
  if (text.starts_with("\uFEFF") || text.contains('\0')) return fail("unexpected character");
  try {
    return Result<Json>(std::in_place, Json::parse(text, Strictness{}));
  } catch (const Error& error) {
    return std::unexpected(error);
  } catch (const Json::parse_error& error) {
    // Not the library's own text: that quotes the input, which may be a secret.
    return fail("syntax error at byte {}", error.byte);
  } catch (const Json::out_of_range&) {
    return fail("number out of range");
  }
}

std::string json_text(const Json& value, KeyOrder order) {
  if (!value.is_structured()) return scalar_text(value);
  std::vector<Json::const_iterator> members;
  for (auto member = value.begin(); member != value.end(); ++member) members.push_back(member);
  if (value.is_object() && order == KeyOrder::Sorted) {
    std::ranges::sort(members, {}, [](const auto& member) { return member.key(); });
  }
  std::string inside;
  for (const auto& member : members) {
    if (!inside.empty()) inside += ',';
    if (value.is_object()) inside += scalar_text(member.key()) + ':';
    inside += json_text(*member, order);
  }
  return value.is_object() ? '{' + inside + '}' : '[' + inside + ']';
}

std::unexpected<Error> wrong_json_type(const Json& value, std::string_view expected) {
  return fail("invalid type: {}, expected {}", value.type_name(), expected);
}

template <JsonField T>
Result<T> json_as(const Json& value) {
  if constexpr (std::same_as<T, std::string>) {
    if (!value.is_string()) return wrong_json_type(value, "a string");
  } else if constexpr (std::same_as<T, bool>) {
    if (!value.is_boolean()) return wrong_json_type(value, "a boolean");
  } else if constexpr (std::same_as<T, std::uint64_t>) {
    if (!value.is_number_unsigned()) return wrong_json_type(value, "an unsigned integer");
  } else if constexpr (std::same_as<T, double>) {
    if (!value.is_number()) return wrong_json_type(value, "a number");
  }
  return Result<T>(std::in_place, value.get<T>());
}

template Result<std::string> json_as(const Json&);
template Result<bool> json_as(const Json&);
template Result<std::uint64_t> json_as(const Json&);
template Result<double> json_as(const Json&);
template Result<Json> json_as(const Json&);

JsonRecord::JsonRecord(const Json& object, std::string_view name) : object_(object) {
  if (!object.is_object()) note(wrong_json_type(object, name).error());
}

const Json* JsonRecord::find(std::string_view key) const {
  const auto field = object_.find(std::string(key));
  return field == object_.end() ? nullptr : &*field;
}

void JsonRecord::note(Error error) {
  if (!error_) error_ = std::move(error);
}

}  // namespace dorvik
