#include "base/src/text.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <unicase.h>
#include <unictype.h>
#include <unistr.h>

#include "base/src/bytes.h"
#include "base/src/handle.h"

namespace dorvik {
namespace {

/// Removes the first code point of a text that is not empty.
char32_t take_first(std::string_view& text) {
  ucs4_t code_point = 0;
  text.remove_prefix(u8_mbtouc(&code_point, bytes_of(text).data(), text.size()));
  return code_point;
}

std::string map_case(std::string_view text, decltype(u8_tolower) mapping) {
  if (text.empty()) return {};
  std::size_t size = 0;
  const Handle<std::uint8_t, std::free> mapped(
      mapping(bytes_of(text).data(), text.size(), nullptr, nullptr, nullptr, &size));
  if (!mapped) throw std::bad_alloc();
  return std::string(chars_of({mapped.get(), size}));
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  return u8_check(bytes_of(bytes).data(), bytes.size()) == nullptr;
}

std::string utf8_lossy(std::string_view bytes) { return encode_utf8(decode_utf8(bytes)); }

std::u32string decode_utf8(std::string_view text) {
  std::u32string code_points;
  while (!text.empty()) code_points += take_first(text);
  return code_points;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string text;
  for (const char32_t code_point : code_points) {
    ByteArray<4> units;
    const int size = u8_uctomb(units.data(), code_point, units.size());
    text += size > 0 ? chars_of(ByteView(units).first(size)) : "\uFFFD";
  }
  return text;
}

bool is_white_space(char32_t code_point) { return uc_is_property_white_space(code_point); }

bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

bool contains_control(std::string_view text) {
  return std::ranges::any_of(decode_utf8(text), is_control);
}

std::string_view trim(std::string_view text) {
  const char* first = nullptr;
  const char* last = nullptr;
  while (!text.empty()) {
    const char* start = text.data();
    if (is_white_space(take_first(text))) continue;
    if (!first) first = start;
    last = text.data();
  }
  return {first, last};
}

std::string to_lower(std::string_view text) { return map_case(text, u8_tolower); }

std::string to_upper(std::string_view text) { return map_case(text, u8_toupper); }

std::string to_ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& letter : lower) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  }
  return lower;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::string_view rest = text;
  for (; count > 0 && !rest.empty(); --count) take_first(rest);
  return text.substr(0, text.size() - rest.size());
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (auto end = text.find(separator); end != text.npos; end = text.find(separator)) {
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  pieces.push_back(text);
  return pieces;
}

}  // namespace dorvik
