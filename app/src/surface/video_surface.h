// The area under the page, in which the host's picture is drawn. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtk/gtk.h>

#include "app/src/surface/geometry.h"
#include "base/src/clock.h"

namespace dorvik::app {

class FrameSlot;

/// Called on the main thread. Each should post to the event loop, behind the session's events.
struct SurfaceEvents {
  /// For the first picture, the first of another size, and the first after each display choice.
  std::function<void(PictureSize)> picture;
  /// The timed run is over and its summary has been logged.
  std::function<void()> quit;
};

/// How the picture is drawn into the window.
enum class Presentation {
  /// With GL, in a GL area, which keeps it on the GPU.
  ThroughGl,
  /// On the processor, for a window that is painted into main memory: where GL has no GPU behind
  /// it, its rasteriser would cost several cores.
  InMemory,
};

class VideoSurface {
 public:
  /// Puts the area where `web_view` is in `box`, and the web view over it. With a `timed_run`,
  /// latency is measured for that long from the first picture.
  VideoSurface(GtkBox* box, GtkWidget* web_view, Presentation presentation,
               std::optional<Duration> timed_run, SurfaceEvents events);
  VideoSurface(const VideoSurface&) = delete;
  ~VideoSurface();

  /// What to start decode threads on.
  std::shared_ptr<FrameSlot> frame_slot() const;

  void set_video_rect(const VideoRect& rect);

  /// Forgets every picture and the rectangle, and disowns the decode threads started so far.
  void clear_video();

 private:
  class RenderState;
  std::shared_ptr<RenderState> state_;
};

}  // namespace dorvik::app
