// Matching on the alternatives of a variant.
#pragma once

#include <utility>
#include <variant>

namespace dorvik {

template <typename... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};

/// `match(stage, [](const Open&) { ... }, [](const Closed&) { ... })`
template <typename Variant, typename... Cases>
decltype(auto) match(Variant&& variant, Cases... cases) {
  return std::visit(Overloaded<Cases...>{std::move(cases)...}, std::forward<Variant>(variant));
}

}  // namespace dorvik
