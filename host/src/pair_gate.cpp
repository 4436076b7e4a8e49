#include "host/src/pair_gate.h"

#include <algorithm>
#include <utility>

namespace dorvik::host {
namespace {

constexpr std::size_t kPromptsPerSource = 3;
constexpr auto kPromptMemory = 1h;
/// Bounds what strangers can make the gate remember.
constexpr std::size_t kMostSources = 64;

/// Someone who keeps saying no is being pestered, and gets a rest from everybody.
constexpr std::size_t kRefusalsBeforePause = 3;
constexpr auto kRefusalMemory = 10min;
constexpr auto kPause = 10min;

void forget_older_than(Duration age, std::vector<Instant>& times, Instant now) {
  std::erase_if(times, [&](Instant time) { return now - time >= age; });
}

}  // namespace

std::string_view to_text(PairingRefusal refusal) {
  switch (refusal) {
    case PairingRefusal::Disabled:
      return "Disabled";
    case PairingRefusal::NotLocal:
      return "NotLocal";
    case PairingRefusal::Busy:
      return "Busy";
    case PairingRefusal::RateLimited:
      return "RateLimited";
    case PairingRefusal::Paused:
      return "Paused";
  }
  std::unreachable();
}

Result<void, PairingRefusal> PairGate::check_pairing_request(const Requester& requester,
                                                             bool enabled, Instant now) {
  if (!enabled) return std::unexpected(PairingRefusal::Disabled);
  if (!requester.local) return std::unexpected(PairingRefusal::NotLocal);
  if (prompt_showing_) return std::unexpected(PairingRefusal::Busy);
  if (paused_until_ && now < *paused_until_) return std::unexpected(PairingRefusal::Paused);

  const auto sources = request_sources(requester);
  for (const RequestSource& source : sources) {
    if (has_used_its_prompts(source, now)) return std::unexpected(PairingRefusal::RateLimited);
  }
  count_prompt(sources, now);
  prompt_showing_ = true;
  return {};
}

void PairGate::record_prompt_outcome(PromptOutcome outcome, Instant now) {
  if (!std::exchange(prompt_showing_, false)) return;
  switch (outcome) {
    case PromptOutcome::Accepted:
      refusals_.clear();
      break;
    case PromptOutcome::Denied:
    case PromptOutcome::Unanswered:
    case PromptOutcome::Abandoned:
      count_refusal(now);
      break;
    case PromptOutcome::Withdrawn:
      break;
  }
}

std::vector<PairGate::RequestSource> PairGate::request_sources(const Requester& requester) {
  if (!requester.address) return {requester.node};
  return {requester.node, *requester.address};
}

bool PairGate::has_used_its_prompts(const RequestSource& source, Instant now) {
  const auto known = attempts_.find(source);
  if (known == attempts_.end()) return false;
  forget_older_than(kPromptMemory, known->second, now);
  const std::size_t prompts = known->second.size();
  if (prompts == 0) attempts_.erase(known);
  return prompts >= kPromptsPerSource;
}

void PairGate::count_prompt(const std::vector<RequestSource>& sources, Instant now) {
  for (const RequestSource& source : sources) attempts_[source].push_back(now);
  const auto latest_prompt = [](const auto& entry) { return entry.second.back(); };
  while (attempts_.size() > kMostSources) {
    attempts_.erase(std::ranges::min_element(attempts_, {}, latest_prompt));
  }
}

void PairGate::count_refusal(Instant now) {
  forget_older_than(kRefusalMemory, refusals_, now);
  refusals_.push_back(now);
  if (refusals_.size() < kRefusalsBeforePause) return;
  refusals_.clear();
  paused_until_ = now + kPause;
}

}  // namespace dorvik::host
