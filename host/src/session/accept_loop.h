// The host's front door: one task for each connection, which carries events to its session. For the
// network thread.
#pragma once

#include <memory>

#include "host/src/net/endpoint.h"
#include "host/src/session/hub.h"

namespace dorvik::host {

/// Serves viewers until the endpoint is closed.
Task<> accept_loop(HostEndpoint endpoint, std::shared_ptr<HostHub> hub);

}  // namespace dorvik::host
