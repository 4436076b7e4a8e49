// The log target of everything in this folder.
#pragma once

#include "base/src/log.h"

namespace dorvik::host {

inline const Logger kSessionLog("dorvik_host::session");

}  // namespace dorvik::host
