#include "host/src/window_event.h"

#include <utility>

namespace dorvik::host {

std::string status_text(const HostStatus& status) {
  switch (status.kind) {
    case HostStatus::Ready:
      return "Ready";
    case HostStatus::Connected:
      return "Connected: " + status.name;
    case HostStatus::Paused:
      return "Paused: " + status.name;
  }
  std::unreachable();
}

std::string_view to_text(PairingDecision decision) {
  return decision == PairingDecision::Allow ? "Allow" : "Deny";
}

}  // namespace dorvik::host
