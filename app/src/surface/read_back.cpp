#include "app/src/surface/read_back.h"

#include <utility>

#include <epoxy/gl.h>

#include "host/src/shared/gtk.h"

namespace dorvik::app {

ReadBack& ReadBack::install(GtkGLArea* area) {
  auto* self = new ReadBack(area);
  g_object_set_data_full(G_OBJECT(area), "read-back", self,
                         [](gpointer held) { delete static_cast<ReadBack*>(held); });
  shared::on_signal(area, "create-context", [self](GtkGLArea*) { return self->create_context(); });
  shared::on_signal(area, "draw",
                    [self](GtkWidget*, cairo_t* canvas) { return self->draw(canvas); });
  return *self;
}

/// Null on failure. The area then tries in its own way, and reports what is wrong.
GdkGLContext* ReadBack::create_context() {
  GdkWindowAttr attributes{.width = 1, .height = 1, .window_type = GDK_WINDOW_TOPLEVEL};
  context_window_.reset(gdk_window_new(nullptr, &attributes, 0));
  GlibObject<GdkGLContext> context(gdk_window_create_gl_context(context_window_.get(), nullptr));
  if (!context) return nullptr;
  int major = 0;
  int minor = 0;
  gtk_gl_area_get_required_version(area_, &major, &minor);
  gdk_gl_context_set_required_version(context.get(), major, minor);
  return gdk_gl_context_realize(context.get(), nullptr) ? context.release() : nullptr;
}

/// A texture in cairo's own byte order is read back by a plain copy.
void ReadBack::resize(int width, int height) {
  pixels_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (framebuffer_ == 0) {
    glGenFramebuffers(1, &framebuffer_);
    glGenTextures(1, &texture_);
  }
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, bound);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  is_current_ = false;
}

void ReadBack::render() {
  gboolean handled = false;
  g_signal_emit_by_name(area_, "render", gtk_gl_area_get_context(area_), &handled);
  cairo_surface_t* pixels = pixels_.get();
  cairo_surface_flush(pixels);
  glReadPixels(0, 0, cairo_image_surface_get_width(pixels), cairo_image_surface_get_height(pixels),
               GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, cairo_image_surface_get_data(pixels));
  cairo_surface_mark_dirty(pixels);
}

bool ReadBack::draw(cairo_t* canvas) {
  if (gtk_gl_area_get_error(area_)) return false;
  GtkWidget* widget = GTK_WIDGET(area_);
  const int scale = gtk_widget_get_scale_factor(widget);
  const int width = gtk_widget_get_allocated_width(widget) * scale;
  const int height = gtk_widget_get_allocated_height(widget) * scale;

  gtk_gl_area_make_current(area_);
  if (!pixels_ || cairo_image_surface_get_width(pixels_.get()) != width ||
      cairo_image_surface_get_height(pixels_.get()) != height) {
    resize(width, height);
  }
  if (!std::exchange(is_current_, true)) render();

  cairo_scale(canvas, 1.0 / scale, -1.0 / scale);
  cairo_set_source_surface(canvas, pixels_.get(), 0, -height);
  cairo_paint(canvas);
  return true;
}

}  // namespace dorvik::app
