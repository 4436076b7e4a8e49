// The "session" thread: one connection to one host, from finding it to the report of its end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/src/events.h"
#include "app/src/page/pairing_link.h"
#include "base/src/os.h"

namespace dorvik::app {

class FrameSlot;

/// The host to connect to, and how to get in: with neither an invite nor a code, it must know us.
struct Destination {
  std::string key;
  std::optional<PendingInvite> invite;
  bool pair_by_code = false;

  bool pairs() const { return invite || pair_by_code; }
};

/// Dropping it ends the connection.
struct SessionHandle {
  Sender<viewer::SessionCommand> commands;
  /// Carries nothing, and ends when the thread has finished.
  Receiver<std::monostate> finished;
};

/// The thread posts the session's events and, last, `SessionEnded`. Loading this viewer's identity
/// can keep the caller waiting for the keyring.
Result<SessionHandle> start_session_thread(const Path& data_dir, const Destination& destination,
                                           SessionId id, EventProxy proxy,
                                           std::shared_ptr<FrameSlot> frame_slot);

}  // namespace dorvik::app
