// How the window is to be drawn, so that the page shows over the picture and the picture is not
// held up. The choice is made before the toolkit starts, which is the only time it can be.
#pragma once

#include "base/src/os.h"

namespace dorvik::app {

enum class RenderingMode {
  /// The defaults of GTK and WebKit.
  Accelerated,
  /// WebKit paints without GL, and GTK into main memory, where the picture too is drawn on the
  /// processor. A page painted without GL is invisible over a GL area unless GTK does so.
  Software,
};

/// Software where the environment turns WebKit's acceleration off or `devices` has no GPU.
RenderingMode choose_rendering_mode(const Path& devices = "/dev");

}  // namespace dorvik::app
