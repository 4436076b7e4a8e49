#include "app/src/window/toolkit.h"

#include <gdk/gdkx.h>

namespace dorvik::app {
namespace {

/// GDK takes this only from the environment, as it parses its options. The programs that we start
/// later must not find it there.
void parse_options_for_painting_into_memory() {
  constexpr const char* kVariable = "GDK_RENDERING";
  const auto before = env_bytes(kVariable);
  g_setenv(kVariable, "image", true);
  gtk_parse_args(nullptr, nullptr);
  if (before) {
    g_setenv(kVariable, before->c_str(), true);
  } else {
    g_unsetenv(kVariable);
  }
}

}  // namespace

Result<> start_toolkit(RenderingMode rendering) {
  g_set_prgname("dorvik-app");
  if (rendering == RenderingMode::Software) parse_options_for_painting_into_memory();
  if (!gtk_init_check(nullptr, nullptr)) return fail("no display to open the window on");
  return {};
}

void present_now(GtkWindow* window) {
  // GTK would name the time of the last input to this window, and an X window manager refuses the
  // focus to a request that is older than the user's work in another.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  const guint32 now =
      GDK_IS_X11_WINDOW(native) ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
  gtk_window_deiconify(window);
  gtk_window_present_with_time(window, now);
}

}  // namespace dorvik::app
