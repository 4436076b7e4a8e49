// Starts this computer's own dorvik-host, so that it can be controlled too. Safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/src/events.h"
#include "host/src/shared/instance.h"

namespace dorvik::app {

/// Unless DORVIK_NO_HOST forbids it. A host that runs already makes the new one exit.
void start_host_in_background();

/// Has the host show its pairing window, and posts `OpenPairingDone` later. `host` is the program's
/// name, looked for as `start_sibling` does.
void start_open_pairing_thread(EventProxy proxy, RequestId id,
                               std::string_view host = shared::kHostProgram);

/// True when the program ends with status 0, or still runs after `limit` and is left to.
Result<bool> start_sibling_and_wait(std::string_view name,
                                    const std::vector<std::string>& arguments, Duration limit);

}  // namespace dorvik::app
