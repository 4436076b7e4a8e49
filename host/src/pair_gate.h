// Who may interrupt the person at this computer with a request to pair by code, and how often.
// Its owner guards it.
#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/address.h"
#include "base/src/clock.h"
#include "base/src/result.h"
#include "transport/src/identity.h"

namespace dorvik::host {

enum class PairingRefusal { Disabled, NotLocal, Busy, RateLimited, Paused };

std::string_view to_text(PairingRefusal refusal);

enum class PromptOutcome {
  Accepted,
  Denied,
  Unanswered,
  /// The device left or talked while the prompt showed.
  Abandoned,
  /// The request ended without a verdict, and counts for nothing.
  Withdrawn,
};

/// A device that asks to pair by code.
struct Requester {
  transport::NodeId node;
  /// None when it is reached through a relay.
  std::optional<IpAddress> address;
  bool local = false;
};

class PairGate {
 public:
  /// A request that passes holds the gate until its outcome is recorded. A refusal costs nothing.
  Result<void, PairingRefusal> check_pairing_request(const Requester& requester, bool enabled,
                                                     Instant now);

  void record_prompt_outcome(PromptOutcome outcome, Instant now);

 private:
  /// A new key costs a stranger nothing, so its address is counted too.
  using RequestSource = std::variant<transport::NodeId, IpAddress>;

  static std::vector<RequestSource> request_sources(const Requester& requester);
  bool has_used_its_prompts(const RequestSource& source, Instant now);
  void count_prompt(const std::vector<RequestSource>& sources, Instant now);
  void count_refusal(Instant now);

  bool prompt_showing_ = false;
  std::vector<Instant> refusals_;
  std::optional<Instant> paused_until_;
  /// When each source raised its prompts, oldest first; no list is empty.
  std::map<RequestSource, std::vector<Instant>> attempts_;
};

}  // namespace dorvik::host
