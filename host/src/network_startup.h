// Everything the host needs before the first viewer can connect. For the network thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/src/os.h"
#include "host/src/inject/input_thread.h"
#include "host/src/lan.h"
#include "host/src/net/endpoint.h"
#include "host/src/session/hub.h"

namespace dorvik::host {

struct NetworkStartup {
  std::vector<SocketAddress> advertise;
  std::optional<SocketAddress> bind;
  std::optional<Path> dump_path;
  Sender<WindowEvent> window;
  /// Without a window nobody could answer a request to pair.
  bool has_window = false;
};

/// To be dropped before the runtime that it was made on, like every share of its hub.
struct NetworkParts {
  InputThread input_thread;
  HostEndpoint endpoint;
  std::shared_ptr<HostHub> hub;
  std::optional<MdnsAdvertisement> advertisement;
  /// Carries nothing. It ends once the hub is gone and the last capture thread has returned.
  Receiver<std::monostate> captures;
};

/// Connection attempts wait until `accept_loop` is spawned.
Task<Result<NetworkParts>> run_network(NetworkStartup startup);

}  // namespace dorvik::host
