// Where dorvik-host logs, and the state directory that holds its log file.
#pragma once

#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::host {

/// Created if need be, and made private. Safe on any thread.
Result<Path> host_state_dir();

/// Logs to standard error and host.log, filtered by DORVIK_LOG. To be called before anything logs.
void init_logging();

}  // namespace dorvik::host
