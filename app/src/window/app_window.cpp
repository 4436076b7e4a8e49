#include "app/src/window/app_window.h"

#include "app/src/window/toolkit.h"
#include "base/src/log.h"
#include "host/src/shared/gtk.h"
#include "host/src/shared/window_icon.h"

namespace dorvik::app {
namespace {

using shared::on_signal;

const Logger kLog("dorvik_app::app");

constexpr int kWidth = 1180;
constexpr int kHeight = 820;
constexpr int kLeastWidth = 480;
constexpr int kLeastHeight = 360;

GtkWindow* make_window() {
  shared::set_window_icon();
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "Tessary");
  gtk_window_set_default_size(window, kWidth, kHeight);
  GdkGeometry limits{.min_width = kLeastWidth, .min_height = kLeastHeight};
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  return window;
}

/// Fills the window with a box that holds the web view.
GtkBox* add_content_box(GtkWindow* window, GtkWidget* web_view) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(box), web_view);
  gtk_container_add(GTK_CONTAINER(window), box);
  // A window holds one child, and refuses another.
  if (gtk_bin_get_child(GTK_BIN(window)) != box) kLog.fatal("the window has no box");
  return GTK_BOX(box);
}

Presentation presentation_for(RenderingMode rendering) {
  return rendering == RenderingMode::Software ? Presentation::InMemory : Presentation::ThroughGl;
}

SurfaceEvents surface_events(const EventProxy& proxy) {
  return {.picture = [proxy](PictureSize size) { proxy.send(event::Picture{size}); },
          .quit = [proxy] { proxy.send(event::Quit{}); }};
}

}  // namespace

AppWindow::AppWindow(const WebViewSetup& page, std::optional<Duration> timed_run,
                     const EventProxy& proxy)
    : window_(make_window()),
      page_(page, proxy),
      video_(add_content_box(window_, page_.widget()), page_.widget(),
             presentation_for(page.rendering), timed_run, surface_events(proxy)) {
  on_signal(window_, "window-state-event", [this](GtkWidget*, GdkEventWindowState* change) {
    if (change->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
      fullscreen_ = change->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    }
    return false;
  });
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(page_.widget());
}

void AppWindow::on_close_request(std::function<void()> handler) {
  on_signal(window_, "delete-event", [handler](GtkWidget* window, GdkEvent*) {
    gtk_widget_hide(window);
    gdk_display_flush(gtk_widget_get_display(window));
    handler();
    return true;
  });
}

void AppWindow::bring_to_front() { present_now(window_); }

bool AppWindow::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  (fullscreen_ ? gtk_window_fullscreen : gtk_window_unfullscreen)(window_);
  return fullscreen_;
}

std::optional<std::string> AppWindow::read_clipboard_text() {
  const GlibText text(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
  if (!text) return std::nullopt;
  return text.get();
}

void AppWindow::set_video_rect(const VideoRect& rect) {
  video_.set_video_rect(rect);
  page_.set_see_through(true);
}

void AppWindow::clear_video() {
  video_.clear_video();
  page_.set_see_through(false);
}

void AppWindow::quit() { shared::quit_main_loop(); }

}  // namespace dorvik::app
