// The first-run walk-through: its steps and the events it counts. The events are only logged and
// counted on this computer. Knows no widget. Main thread only.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "host/src/shared/onboarding.h"

namespace dorvik::host::window {

struct FunnelEvent {
  std::string name;
  std::map<std::string, std::string> props;
};

/// Counts the events in the record that is kept between runs.
void apply_funnel_events(shared::Progress& progress, const std::vector<FunnelEvent>& events);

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

}  // namespace dorvik::host::window
