// What stands in for the window on a computer that cannot show one.
#pragma once

#include "host/src/window_event.h"

namespace dorvik::host {

/// On the main context, logs each status and denies each prompt, so that no session waits for an
/// answer that cannot come.
void headless_event_loop(Receiver<WindowEvent> events);

}  // namespace dorvik::host
