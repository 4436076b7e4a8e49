// The one rule by which logs and benchmarks pick percentiles. Safe on any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace dorvik {

template <typename T>
struct Percentiles {
  T p50{};
  T p95{};
  T max{};
};

/// Each is one of the samples, the lower where it falls between two. Nothing without samples.
template <typename T>
std::optional<Percentiles<T>> percentiles(std::vector<T> samples) {
  if (samples.empty()) return std::nullopt;
  std::ranges::sort(samples);
  const auto at = [&](std::size_t percent) {
    return samples[(samples.size() - 1) * percent / 100];
  };
  return Percentiles<T>{.p50 = at(50), .p95 = at(95), .max = samples.back()};
}

}  // namespace dorvik
