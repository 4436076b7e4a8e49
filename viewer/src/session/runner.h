// One connection to one host, from the first socket to the last.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "base/src/async.h"
#include "transport/src/ticket.h"
#include "viewer/src/session/types.h"

namespace dorvik::viewer {

namespace road {

/// To a host that knows this viewer.
struct Plain {};

struct Invite {
  std::string token;
};

/// Pairing by six digits, which only works on the local network.
struct Code {};

}  // namespace road

using PairingRoad = std::variant<road::Plain, road::Invite, road::Code>;

struct SessionPlan {
  transport::SecretKey secret_key;
  /// How this viewer introduces itself.
  std::string device_name;
  proto::DeviceId device_id{};
  /// All that is known: the addresses of its ticket and those that the LAN lookup found.
  transport::NodeAddress host;
  PairingRoad road;
};

/// A success when the app ended the session.
using SessionOutcome = Result<void, SessionError>;

/// Called on the session's task, which waits for it: it must not block.
using EventCallback = std::move_only_function<void(SessionEvent)>;

/// Runs until the session fails or the last sender of `commands` is gone, and the host has been
/// told: `runtime.block_on(run_session(std::move(plan), std::move(commands), std::move(route)))`.
Task<SessionOutcome> run_session(SessionPlan plan, Receiver<SessionCommand> commands,
                                 EventCallback on_event);

}  // namespace dorvik::viewer
