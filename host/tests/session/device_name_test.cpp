#include "host/src/session/device_name.h"

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

std::string repeated(std::string_view text, int count) {
  std::string all;
  while (count-- > 0) all += text;
  return all;
}

TEST(DeviceName, IsOneShortLineOfVisibleCharacters) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const struct {
    std::string sent;
    std::optional<std::string> shown;
  } cases[] = {
      {"  Bob's\tPhone\u200B ", "Bob's Phone"},
      {"a\r\n\x1B\u0085\u2028\u3000b", "a b"},
      {"a \u200B b", "a b"},
      {"\u202Eenohp\u202C\u2066\uE000\U000E0041\U0010FFFD", "enohp"},
      {family, family},
      {repeated("é", 70), repeated("é", 64)},
      {repeated("a", 63) + " b", repeated("a", 63)},
      {"\u200B\uFEFF \n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [sent, shown] : cases) EXPECT_EQ(sanitize_device_name(sent), shown);
}

}  // namespace
}  // namespace dorvik::host
