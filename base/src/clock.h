// The monotonic clock for every deadline, and the wall clock for what peers and files are told.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace dorvik {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = Clock::duration;

/// The deadline of a wait without one.
inline constexpr Instant kNever = Instant::max();

inline double to_milliseconds(Duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

/// Whole microseconds; 0 for a negative duration.
inline std::uint64_t to_micros(std::chrono::nanoseconds duration) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(duration / 1us, 0));
}

/// 0 when the clock is set before the epoch.
inline std::uint64_t now_unix_micros() {
  return to_micros(std::chrono::system_clock::now().time_since_epoch());
}

}  // namespace dorvik
