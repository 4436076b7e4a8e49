// Makes every type with a `to_text` function beside it printable by fmt, and so by the logger.
#pragma once

#include <concepts>
#include <string_view>

#include <fmt/format.h>

namespace dorvik {

template <typename T>
concept HasText = requires(const T& value) {
  { to_text(value) } -> std::convertible_to<std::string_view>;
};

}  // namespace dorvik

template <dorvik::HasText T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& value, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(to_text(value), context);
  }
};
