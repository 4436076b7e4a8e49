#include "host/src/shared/onboarding.h"

#include <utility>

#include "base/src/clock.h"
#include "base/src/json.h"
#include "base/src/log.h"
#include "host/src/shared/devices.h"
#include "host/src/shared/store.h"

namespace dorvik::shared {
namespace {

const Logger kLog("dorvik_host::store");

constexpr auto kProgressFile = "onboarding.json";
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

Result<Funnel> read_funnel(const Json& json) {
  JsonRecord record(json, "struct Funnel");
  const auto counts = record.finish(record.required<Json>("counts"));
  if (!counts) return fail(counts);
  if (!counts->is_object()) return wrong_json_type(*counts, "a map");
  Funnel funnel;
  for (const auto& [key, value] : counts->items()) {
    const auto count = json_as<std::uint64_t>(value);
    if (!count) return fail(count);
    funnel.counts[key] = *count;
  }
  return funnel;
}

Progress default_progress(const Path& dir) {
  return {.first_run_done = !load_approved_devices(dir).devices().empty()};
}

}  // namespace

void apply_funnel_events(Progress& progress, const std::vector<FunnelEvent>& events) {
  for (const auto& [name, props] : events) {
    ++progress.funnel.counts[name];
    if (const auto step = props.find("step_id"); step != props.end()) {
      ++progress.funnel.counts[fmt::format("{}:{}", name, step->second)];
    }
    progress.first_run_done |= name == kPairingCompleted;
    progress.dismissed |= name == kOnboardingSkipped;
  }
}

std::string serialize_progress(const Progress& progress) {
  return json_text({
      {"first_run_done", progress.first_run_done},
      {"dismissed", progress.dismissed},
      {"funnel", {{"counts", progress.funnel.counts}}},
  });
}

Result<Progress> parse_progress(std::string_view text) {
  const auto json = parse_json(text);
  if (!json) return fail(json);
  JsonRecord record(*json, "struct Progress");
  auto progress = record.finish(Progress{
      .first_run_done = record.defaulted<bool>("first_run_done"),
      .dismissed = record.defaulted<bool>("dismissed"),
  });
  if (!progress || !json->contains("funnel")) return progress;
  auto funnel = read_funnel(json->at("funnel"));
  if (!funnel) return fail(funnel);
  progress->funnel = std::move(*funnel);
  return progress;
}

Progress load_onboarding_progress(const Path& dir) {
  const auto contents = read_file_if_exists(dir / kProgressFile);
  if (contents && !*contents) return default_progress(dir);
  auto progress = contents ? parse_progress(chars_of(**contents)) : fail(contents);
  if (progress) return std::move(*progress);
  kLog.error("onboarding progress unreadable, starting fresh: {}", progress.error());
  return default_progress(dir);
}

Result<> write_onboarding_progress(const Path& dir, const Progress& progress) {
  return write_atomically(dir / kProgressFile, bytes_of(serialize_progress(progress)));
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

}  // namespace dorvik::shared
