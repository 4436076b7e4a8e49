// Brings a GL area's pixels to the screen where GL has no GPU behind it. Main thread only.
//
// GTK paints a window that has a GL area with GL, all of it: it copies the area and then blends the
// other widgets over it, which in software costs more than drawing the picture did. Here the area
// gets its context from another window and its pixels are read back, so cairo paints the window,
// and a change of the page alone needs no GL.
#pragma once

#include <gtk/gtk.h>

#include "base/src/handle.h"

namespace dorvik::app {

/// Belongs to the area, which must not be realized yet. The area's "render" signal works as before.
class ReadBack {
 public:
  static ReadBack& install(GtkGLArea* area);

  /// Call it with `gtk_gl_area_queue_render`, whose wish the area keeps to itself.
  void queue_render() { is_current_ = false; }

 private:
  explicit ReadBack(GtkGLArea* area) : area_(area) {}

  GdkGLContext* create_context();
  void resize(int width, int height);
  void render();
  bool draw(cairo_t* canvas);

  GtkGLArea* area_;
  /// Never shown.
  Handle<GdkWindow, gdk_window_destroy> context_window_;
  /// These two go with the context.
  unsigned framebuffer_ = 0;
  unsigned texture_ = 0;
  /// Upside down, as GL has it.
  Handle<cairo_surface_t, cairo_surface_destroy> pixels_;
  bool is_current_ = false;
};

}  // namespace dorvik::app
