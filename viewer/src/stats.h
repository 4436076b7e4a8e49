// Latency samples and their summary. A record belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace dorvik::viewer {

struct StageStats {
  /// In microseconds; negative when the clocks disagree.
  std::vector<std::int64_t> samples;
  std::uint64_t frames = 0;
  /// Pictures that never reached the screen.
  std::uint64_t skipped = 0;
};

struct LatencySummary {
  /// In milliseconds; absent without samples.
  std::optional<double> p50;
  std::optional<double> p95;
  double fps = 0;
  std::uint64_t frames = 0;
  std::uint64_t skipped = 0;
};

/// Counts a frame, whether or not it could be measured.
void record_latency_sample(StageStats& stats, std::optional<std::int64_t> micros);

LatencySummary summarize_latency(const StageStats& stats, std::chrono::duration<double> elapsed);

}  // namespace dorvik::viewer
