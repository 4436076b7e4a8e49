// Measures how long pictures take to reach the screen, for the log. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/src/clock.h"
#include "viewer/src/stats.h"

namespace dorvik::app {

/// The way of one picture, in microseconds on the wall clock.
struct PictureStamps {
  std::uint64_t frame_time = 0;
  std::uint64_t handed_over = 0;
  std::uint64_t rendered = 0;
};

/// The whole way, and the three stages that it is made of.
struct LatencyStages {
  viewer::StageStats total;
  viewer::StageStats decoder;
  viewer::StageStats to_render;
  viewer::StageStats to_present;

  void record(const PictureStamps& stamps, std::uint64_t presented);
};

class LatencySampler {
 public:
  /// A `timed_run` lasts that long from its first picture. Nothing else is kept beyond its second.
  explicit LatencySampler(std::optional<Duration> timed_run);

  void record_presentation(const PictureStamps& stamps, std::uint64_t presented);
  void record_skipped(std::uint64_t count);

  /// Logs the second that has passed. True when it has also logged the end of the timed run.
  bool report_latency_second();

 private:
  struct TimedRun {
    std::uint64_t length_us = 0;
    /// The frame times of the first and last pictures counted.
    std::optional<std::uint64_t> first;
    std::uint64_t last = 0;
    bool done = false;
    LatencyStages stages;
    /// The total of each second that had pictures.
    std::vector<viewer::LatencySummary> history;

    /// Whether a picture of that time belongs to the run.
    bool admit(std::uint64_t frame_time);
    void report() const;
  };

  LatencyStages second_;
  std::optional<TimedRun> run_;
};

}  // namespace dorvik::app
