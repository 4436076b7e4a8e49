#include "app/src/surface/latency.h"

#include <algorithm>
#include <utility>

#include "base/src/log.h"

namespace dorvik::app {
namespace {

using viewer::LatencySummary;
using viewer::summarize_latency;

const Logger kLog("dorvik_app::surface");

/// At 60 frames a second.
constexpr auto kOneFrame = 16'666us;

std::string decimal(std::optional<double> value, std::string_view unit = "") {
  return value ? fmt::format("{:.1f}{}", *value, unit) : "-";
}

std::string total_text(const LatencySummary& summary) {
  return fmt::format("p50={} p95={}", decimal(summary.p50, "ms"), decimal(summary.p95, "ms"));
}

std::string stages_text(const LatencyStages& stages) {
  const auto pair = [](const viewer::StageStats& stage) {
    const LatencySummary summary = summarize_latency(stage, {});
    return fmt::format("{}/{}ms", decimal(summary.p50), decimal(summary.p95));
  };
  return fmt::format("p50/p95 decoder {}, to the render {}, render to present {}",
                     pair(stages.decoder), pair(stages.to_render), pair(stages.to_present));
}

/// The index and the total of the second with the highest p95, the later one of equals.
std::string worst_second_text(const std::vector<LatencySummary>& history) {
  if (history.empty()) return "0 -";
  std::size_t worst = 0;
  for (std::size_t i = 1; i < history.size(); ++i) {
    if (history[i].p95 >= history[worst].p95) worst = i;
  }
  return fmt::format("{} {}", worst, total_text(history[worst]));
}

}  // namespace

void LatencyStages::record(const PictureStamps& stamps, std::uint64_t presented) {
  const auto add = [](viewer::StageStats& stage, std::uint64_t from, std::uint64_t to) {
    viewer::record_latency_sample(stage, static_cast<std::int64_t>(to - from));
  };
  add(total, stamps.frame_time, presented);
  add(decoder, stamps.frame_time, stamps.handed_over);
  add(to_render, stamps.handed_over, stamps.rendered);
  add(to_present, stamps.rendered, presented);
}

LatencySampler::LatencySampler(std::optional<Duration> timed_run) {
  if (timed_run) run_ = TimedRun{.length_us = to_micros(*timed_run)};
}

void LatencySampler::record_presentation(const PictureStamps& stamps, std::uint64_t presented) {
  if (run_) {
    if (!run_->admit(stamps.frame_time)) return;
    run_->stages.record(stamps, presented);
  }
  second_.record(stamps, presented);
}

void LatencySampler::record_skipped(std::uint64_t count) {
  second_.total.skipped += count;
  if (run_) run_->stages.total.skipped += count;
}

bool LatencySampler::report_latency_second() {
  const LatencyStages second = std::exchange(second_, {});
  if (second.total.frames > 0) {
    const LatencySummary total = summarize_latency(second.total, 1s);
    kLog.info("hand-over to present {}; {}", total_text(total), stages_text(second),
              field("frames", total.frames), field("skipped", total.skipped));
    if (run_) run_->history.push_back(total);
  }
  if (!run_ || !run_->done) return false;
  run_->report();
  run_.reset();
  return true;
}

bool LatencySampler::TimedRun::admit(std::uint64_t frame_time) {
  if (!first) first = last = frame_time;
  if (done || frame_time < *first) return false;
  done = frame_time - *first >= length_us;
  if (!done) last = frame_time;
  return !done;
}

void LatencySampler::TimedRun::report() const {
  const auto elapsed = std::chrono::microseconds(last - first.value_or(last)) + kOneFrame;
  const LatencySummary total = summarize_latency(stages.total, elapsed);
  const double slow = total.p50.value_or(0) + to_milliseconds(kOneFrame);
  const auto slow_seconds =
      std::ranges::count_if(history, [slow](const auto& second) { return second.p50 > slow; });
  kLog.info(
      "whole run: hand-over to present {}; {}; worst second {}; {} of {} seconds more than a frame "
      "over the run's p50",
      total_text(total), stages_text(stages), worst_second_text(history), slow_seconds,
      history.size(), field("frames", total.frames), field("skipped", total.skipped),
      field("fps", total.fps));
}

}  // namespace dorvik::app
