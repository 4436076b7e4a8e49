#include "host/src/window/onboarding.h"

#include <fmt/ranges.h>

#include "base/src/log.h"
#include "host/src/shared/store.h"
#include "proto/src/build_settings.h"

namespace dorvik::host::window {
namespace {

const Logger kLog("dorvik_host::window");

}  // namespace

Onboarding::Onboarding() {
  if (const auto dir = shared::host_data_dir()) {
    data_dir_ = *dir;
    progress_ = shared::load_onboarding_progress(*dir);
  } else {
    kLog.error("onboarding progress: {}", dir.error());
  }
}

std::optional<OnboardingStep> Onboarding::step() const {
  return flow_ ? std::optional(flow_->step()) : std::nullopt;
}

void Onboarding::begin_onboarding(Instant now) {
  texts_ = {.lang = pick_ui_language()};
  kLog.info("onboarding started", field("lang", texts_.lang));
  flow_.emplace(std::string(proto::kBuildSettings.version));
  began_ = now;
  flush_funnel_events();
}

FlowAction Onboarding::note_pairing_completed(const std::string& device_name, Instant now) {
  if (!flow_) {
    if (!std::exchange(progress_.first_run_done, true)) save_onboarding_progress();
    return {};
  }
  texts_.device_name = device_name;
  return settle(
      flow_->record_pairing_completed(std::chrono::floor<std::chrono::seconds>(now - began_)));
}

FlowAction Onboarding::skip_onboarding() {
  return flow_ ? settle(flow_->record_onboarding_skipped()) : FlowAction{};
}

FlowAction Onboarding::continue_onboarding() {
  return flow_ ? settle(flow_->close_flow_on_continue()) : FlowAction{};
}

FlowAction Onboarding::settle(FlowAction action) {
  flush_funnel_events();
  if (action.kind == FlowAction::Close) flow_.reset();
  return action;
}

void Onboarding::flush_funnel_events() {
  const auto events = flow_->take_pending();
  if (events.empty()) return;
  for (const auto& event : events) {
    kLog.info("onboarding", field("event", event.name), field("props", event.props));
  }
  apply_funnel_events(progress_, events);
  save_onboarding_progress();
}

void Onboarding::save_onboarding_progress() const {
  if (!data_dir_) return;
  if (const auto saved = shared::write_onboarding_progress(*data_dir_, progress_); !saved) {
    kLog.error("saving onboarding progress: {}", saved.error());
  }
}

}  // namespace dorvik::host::window
