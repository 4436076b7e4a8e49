// Takes connection attempts from the endpoint as far as an open stream, within the admission
// limits. Whether a peer is welcome is for its session to say. For the network thread.
#pragma once

#include "host/src/net/endpoint.h"
#include "host/src/net/peer_connection.h"

namespace dorvik::host {

/// The channel ends once the endpoint is closed and no attempt is under way.
Receiver<PeerConnection> accept_connections(const Executor& executor, HostEndpoint endpoint);

}  // namespace dorvik::host
