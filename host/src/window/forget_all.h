// The question before every paired device is forgotten. Main thread only.
#pragma once

#include "host/src/window/widgets.h"

namespace dorvik::host::window {

/// Returns at once: the main loop goes on while the question is open. It goes with its parent.
void confirm_forget_all(GtkWindow* parent, Action forget);

}  // namespace dorvik::host::window
