#include "viewer/src/session/types.h"

#include "base/src/overloaded.h"

namespace dorvik::viewer::error {

std::string to_text(const SessionError& error) {
  return match(
      error, [](const Unreachable& why) { return "Can't reach that computer: " + why.detail; },
      [](WrongHost) -> std::string { return "That isn't the computer this PC paired with."; },
      [](Version why) {
        return fmt::format(
            "Update Tessary on that computer: it speaks protocol {} and this viewer needs {}.",
            why.host_version, proto::kProtocolVersion);
      },
      [](Closed why) -> std::string {
        if (why.ended) return "That computer ended the session.";
        return "That computer closed the connection without letting this PC in. Pair again with a "
               "new link, or update Tessary on it.";
      },
      [](const TakenOver& why) { return why.by + " took over that computer."; },
      [](NoAnswer) -> std::string { return "That computer stopped answering."; },
      [](const Unreadable& why) {
        return "That computer sent something unreadable: " + why.detail;
      });
}

}  // namespace dorvik::viewer::error
