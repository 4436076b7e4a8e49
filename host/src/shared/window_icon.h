// The product's icon: the icon theme's if it has one, else the one built in. GTK thread only.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/src/glib.h"

namespace dorvik::shared {

/// Makes it the icon of every window of the process.
void set_window_icon();

/// Null when there is no picture to be had.
GlibObject<GdkPixbuf> app_icon_pixbuf(int size);

}  // namespace dorvik::shared
