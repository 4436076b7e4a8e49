// All that the network side tells the window, over one channel that never makes a sender wait.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/channel.h"
#include "base/src/clock.h"
#include "base/src/format.h"

namespace dorvik::host {

/// Who controls this computer.
struct HostStatus {
  enum Kind { Ready, Connected, Paused };

  Kind kind = Ready;
  /// The controlling device, as it names itself; empty when ready.
  std::string name;

  bool operator==(const HostStatus&) const = default;
};

std::string status_text(const HostStatus& status);

enum class PairingDecision { Allow, Deny };

std::string_view to_text(PairingDecision decision);

/// Asks the person at this computer whether a device may pair.
struct PairingPrompt {
  std::string name;
  std::string fingerprint;
  /// The six digits to compare; none for a device that came with the invite's token.
  std::optional<std::string> code;
  /// Dropping it unanswered denies. It closes when the session stops waiting.
  Reply<PairingDecision> reply;

  /// How long the session waits. Comparing a code takes longer than confirming one's own scan.
  Duration time_limit() const { return code ? 60s : 8s; }
};

using WindowEvent = std::variant<HostStatus, PairingPrompt>;

}  // namespace dorvik::host
