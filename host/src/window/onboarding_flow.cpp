#include "host/src/window/onboarding_flow.h"

#include <utility>

#include <fmt/format.h>

#include "base/src/clock.h"

namespace dorvik::host::window {
namespace {

constexpr auto kPairingCompleted = "pairing_completed";
constexpr auto kOnboardingSkipped = "onboarding_skipped";

const char* step_id(OnboardingStep step) {
  return step == OnboardingStep::Pair ? "welcome_pair" : "connected";
}

const char* time_bucket(std::chrono::seconds time) {
  if (time < 30s) return "<30";
  if (time < 60s) return "<60";
  if (time < 180s) return "<180";
  return "more";
}

}  // namespace

void apply_funnel_events(shared::Progress& progress, const std::vector<FunnelEvent>& events) {
  for (const auto& [name, props] : events) {
    ++progress.funnel.counts[name];
    if (const auto step = props.find("step_id"); step != props.end()) {
      ++progress.funnel.counts[fmt::format("{}:{}", name, step->second)];
    }
    progress.first_run_done |= name == kPairingCompleted;
    progress.dismissed |= name == kOnboardingSkipped;
  }
}

OnboardingFlow::OnboardingFlow(std::string app_version) : app_version_(std::move(app_version)) {
  record_step_viewed();
  record_funnel_event("pairing_started", {{"method", "qr"}});
}

FlowAction OnboardingFlow::record_pairing_completed(std::chrono::seconds since_start) {
  if (finished_ || step_ != OnboardingStep::Pair) return {};
  record_funnel_event(kPairingCompleted, {{"seconds_since_start", time_bucket(since_start)}});
  step_ = OnboardingStep::Connected;
  record_step_viewed();
  return {FlowAction::Show, step_};
}

FlowAction OnboardingFlow::record_onboarding_skipped() {
  if (std::exchange(finished_, true)) return {};
  if (step_ == OnboardingStep::Pair) {
    record_funnel_event(kOnboardingSkipped, {{"step_id", step_id(step_)}});
  }
  return {FlowAction::Close};
}

FlowAction OnboardingFlow::close_flow_on_continue() {
  if (step_ == OnboardingStep::Pair || std::exchange(finished_, true)) return {};
  return {FlowAction::Close};
}

std::vector<FunnelEvent> OnboardingFlow::take_pending() { return std::exchange(pending_, {}); }

void OnboardingFlow::record_funnel_event(std::string name,
                                         std::map<std::string, std::string> props) {
  props.insert(
      {{"variant", "B+"}, {"role", "host"}, {"platform", "linux"}, {"app_version", app_version_}});
  pending_.push_back({std::move(name), std::move(props)});
}

void OnboardingFlow::record_step_viewed() {
  const std::string number = std::to_string(std::to_underlying(step_) + 1);
  record_funnel_event("onboarding_viewed", {{"step", number}, {"step_id", step_id(step_)}});
}

}  // namespace dorvik::host::window
