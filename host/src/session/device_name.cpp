#include "host/src/session/device_name.h"

#include <algorithm>

#include "base/src/text.h"

namespace dorvik::host {
namespace {

constexpr std::size_t kLongestName = 64;

struct CodePoints {
  char32_t first;
  char32_t last;
};

/// The format characters, but for the joiner U+200D that emoji need; then the private-use areas.
constexpr CodePoints kDropped[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},     {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},     {0x180E, 0x180E},
    {0x200B, 0x200C},   {0x200E, 0x200F},   {0x202A, 0x202E},     {0x2060, 0x2064},
    {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},     {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},   {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},

    {0xE000, 0xF8FF},   {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

bool is_dropped(char32_t character) {
  return std::ranges::any_of(kDropped, [character](const CodePoints& range) {
    return range.first <= character && character <= range.last;
  });
}

}  // namespace

std::optional<std::string> sanitize_device_name(std::string_view text) {
  std::u32string name;
  for (const char32_t character : decode_utf8(text)) {
    if (is_control(character) || is_white_space(character)) {
      if (!name.empty() && !name.ends_with(U' ')) name += U' ';
    } else if (!is_dropped(character)) {
      name += character;
    }
  }
  if (name.size() > kLongestName) name.resize(kLongestName);
  if (name.ends_with(U' ')) name.pop_back();
  if (name.empty()) return std::nullopt;
  return encode_utf8(name);
}

}  // namespace dorvik::host
