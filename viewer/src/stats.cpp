#include "viewer/src/stats.h"

#include "base/src/statistics.h"

namespace dorvik::viewer {

void record_latency_sample(StageStats& stats, std::optional<std::int64_t> micros) {
  ++stats.frames;
  if (micros) stats.samples.push_back(*micros);
}

LatencySummary summarize_latency(const StageStats& stats, std::chrono::duration<double> elapsed) {
  LatencySummary summary{.frames = stats.frames, .skipped = stats.skipped};
  if (const auto micros = percentiles(stats.samples)) {
    summary.p50 = static_cast<double>(micros->p50) / 1000;
    summary.p95 = static_cast<double>(micros->p95) / 1000;
  }
  if (elapsed.count() > 0) summary.fps = static_cast<double>(stats.frames) / elapsed.count();
  return summary;
}

}  // namespace dorvik::viewer
