// The question whether a device may pair. Main thread only.
#pragma once

#include <functional>

#include "host/src/window/widgets.h"
#include "host/src/window_event.h"

namespace dorvik::host::window {

struct PromptView {
  GtkWidget* content;
  /// To be given the focus once shown, so that a stray Enter lets nobody in.
  GtkWidget* deny_button;
};

/// Allow does nothing in the first second, when a click can only have been meant for something
/// else.
PromptView prompt_view(const PairingPrompt& prompt, GtkWidget* countdown,
                       const std::function<void(PairingDecision)>& on_answer);

}  // namespace dorvik::host::window
