// The displays that a viewer can choose from. Safe on any thread.
#pragma once

#include <vector>

#include "proto/src/message.h"

namespace dorvik::host {

/// The X screen at the size it has now; none, and a warning, when there is no X server.
std::vector<proto::DisplayInfo> list_displays();

}  // namespace dorvik::host
