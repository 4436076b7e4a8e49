// Where GTK has to be talked round: its start, and taking the focus. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "app/src/window/rendering.h"
#include "base/src/result.h"

namespace dorvik::app {

/// Fails without a usable display. It changes the environment for a moment, so no other thread may
/// be reading that.
Result<> start_toolkit(RenderingMode rendering);

/// Un-minimises the window and focuses it, on behalf of something that the user did elsewhere.
void present_now(GtkWindow* window);

}  // namespace dorvik::app
