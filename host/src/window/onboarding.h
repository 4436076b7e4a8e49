// Whether a walk-through runs and at which step, and the progress that is kept between runs. It
// logs, counts and saves every event of the flow. Knows no widget. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "base/src/clock.h"
#include "host/src/window/onboarding_flow.h"
#include "host/src/window/texts.h"

namespace dorvik::host::window {

class Onboarding {
 public:
  /// Loads the progress. Without a data directory it is only kept in memory.
  Onboarding();

  const shared::Progress& progress() const { return progress_; }

  /// Nothing while no walk-through runs.
  std::optional<OnboardingStep> step() const;
  const TextContext& texts() const { return texts_; }

  void begin_onboarding(Instant now);

  // Each says what the window is to do next. After `Close` no walk-through runs.
  FlowAction note_pairing_completed(const std::string& device_name, Instant now);
  FlowAction skip_onboarding();
  FlowAction continue_onboarding();

 private:
  FlowAction settle(FlowAction action);
  void flush_funnel_events();
  void save_onboarding_progress() const;

  std::optional<Path> data_dir_;
  shared::Progress progress_;
  std::optional<OnboardingFlow> flow_;
  TextContext texts_;
  Instant began_;
};

}  // namespace dorvik::host::window
