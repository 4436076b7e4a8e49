// The two pages of the first-run walk-through. Main thread only.
#pragma once

#include "host/src/window/pairing_view.h"
#include "host/src/window/texts.h"

namespace dorvik::host::window {

GtkWidget* welcome_page(Lang lang, const Invitation& invitation, Action on_close);

GtkWidget* connected_page(const TextContext& texts, Action on_get_started);

}  // namespace dorvik::host::window
