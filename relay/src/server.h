// The relay: it has each client prove a node id, then passes packets between them by that id.
#pragma once

#include "base/src/address.h"
#include "base/src/async.h"
#include "base/src/os.h"
#include "base/src/result.h"
#include "relay/src/limits.h"
#include "relay/src/listener.h"

namespace dorvik::relay {

struct ServerOptions {
  SocketAddress listen;
  Path certificate;
  Path key;
  Limits limits;
};

/// Takes clients until the listener is dropped, and serves them for as long as the runtime runs.
Result<Listener> start_server(const Executor& executor, const ServerOptions& options);

/// Every client takes a descriptor, and the usual soft limit is 1,024.
void raise_descriptor_limit();

}  // namespace dorvik::relay
