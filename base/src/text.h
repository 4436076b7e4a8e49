// UTF-8 text by Unicode's rules, whatever the locale. Safe on any thread.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvik {

bool is_utf8(std::string_view bytes);

/// With U+FFFD in place of whatever is not UTF-8.
std::string utf8_lossy(std::string_view bytes);

/// The code points of `text`, with U+FFFD in place of whatever is not UTF-8.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view code_points);

/// Unicode's White_Space property.
bool is_white_space(char32_t code_point);

/// Unicode's category Cc.
bool is_control(char32_t code_point);
bool contains_control(std::string_view text);

/// Without the white space at both ends.
std::string_view trim(std::string_view text);

/// Unicode's full case mappings.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

/// Changes only the letters A to Z.
std::string to_ascii_lower(std::string_view text);

/// At most the first `count` code points.
std::string_view first_characters(std::string_view text, std::size_t count);

/// Empty pieces are kept, so there is always at least one.
std::vector<std::string_view> split(std::string_view text, char separator);

/// An optional "+", then decimal digits and nothing else.
template <std::unsigned_integral T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  T value{};
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

}  // namespace dorvik
