// The first-run walk-through: its steps, the events it counts and the record that outlives it.
// The events are only logged and counted on this computer. Used from the GTK thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::shared {

struct FunnelEvent {
  std::string name;
  std::map<std::string, std::string> props;
};

struct Funnel {
  std::map<std::string, std::uint64_t> counts;

  bool operator==(const Funnel&) const = default;
};

struct Progress {
  bool first_run_done = false;
  bool dismissed = false;
  Funnel funnel;

  bool operator==(const Progress&) const = default;
};

void apply_funnel_events(Progress& progress, const std::vector<FunnelEvent>& events);

std::string serialize_progress(const Progress& progress);
Result<Progress> parse_progress(std::string_view text);

/// Without a readable file: a fresh record, whose first run is done if any device is approved.
Progress load_onboarding_progress(const Path& dir);
Result<> write_onboarding_progress(const Path& dir, const Progress& progress);

enum class OnboardingStep { Pair, Connected };

/// What a step of the flow asks of the page.
struct FlowAction {
  enum Kind { Nothing, Show, Close };

  Kind kind = Nothing;
  /// The step to show.
  OnboardingStep step{};

  bool operator==(const FlowAction&) const = default;
};

class OnboardingFlow {
 public:
  /// Starts at the pairing step, with the QR code on screen.
  explicit OnboardingFlow(std::string app_version);

  OnboardingStep step() const { return step_; }

  FlowAction record_pairing_completed(std::chrono::seconds since_start);
  FlowAction record_onboarding_skipped();
  FlowAction close_flow_on_continue();

  /// The events since the last call, oldest first.
  std::vector<FunnelEvent> take_pending();

 private:
  void record_funnel_event(std::string name, std::map<std::string, std::string> props);
  void record_step_viewed();

  std::string app_version_;
  OnboardingStep step_ = OnboardingStep::Pair;
  bool finished_ = false;
  std::vector<FunnelEvent> pending_;
};

}  // namespace dorvik::shared
