// GTK's signals and timers for C++ callables, and what both windows do to widgets. Main thread
// only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <gtk/gtk.h>

#include "base/src/glib.h"

namespace dorvik::shared {
namespace detail {

template <typename Handler, typename Signature>
struct SignalThunk;

template <typename Handler, typename Returned, typename... Args>
struct SignalThunk<Handler, std::function<Returned(Args...)>> {
  // GObject reads a whole gboolean, of which a bool would fill one byte.
  using CReturned = std::conditional_t<std::is_same_v<Returned, bool>, gboolean, Returned>;

  static CReturned call(Args... args, gpointer handler) {
    return (*static_cast<Handler*>(handler))(args...);
  }
};

}  // namespace detail

/// Connects a lambda, which lives as long as the connection. It must take exactly the signal's
/// parameters, the emitter first, without the user data:
///
///   on_signal(area, "draw", [this](GtkWidget*, cairo_t* canvas) { return draw(canvas); });
template <typename Handler>
void on_signal(gpointer emitter, const char* signal, Handler handler) {
  using Thunk = detail::SignalThunk<Handler, decltype(std::function(handler))>;
  g_signal_connect_data(
      emitter, signal, G_CALLBACK(Thunk::call), new Handler(std::move(handler)),
      [](gpointer held, GClosure*) { delete static_cast<Handler*>(held); }, GConnectFlags{});
}

/// Calls a function on the main loop at intervals, for as long as this object exists. The function
/// may destroy the timer, which makes it a single shot.
class MainTimer {
 public:
  MainTimer() = default;
  MainTimer(std::chrono::milliseconds interval, std::move_only_function<void()> tick)
      : source_(g_timeout_source_new(static_cast<guint>(interval.count()))) {
    using Tick = decltype(tick);
    g_source_set_callback(
        source_.get(),
        [](gpointer held) -> gboolean {
          (*static_cast<Tick*>(held))();
          return G_SOURCE_CONTINUE;
        },
        new Tick(std::move(tick)), [](gpointer held) { delete static_cast<Tick*>(held); });
    g_source_attach(source_.get(), nullptr);
  }

 private:
  static void remove(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
  }

  Handle<GSource, remove> source_;
};

/// A reference of our own to a widget, which keeps it valid after its container has let it go.
template <typename Widget>
GlibObject<Widget> retain(Widget* widget) {
  return GlibObject<Widget>(static_cast<Widget*>(g_object_ref_sink(widget)));
}

inline void write_clipboard_text(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
}

/// Ends `gtk_main`, if it runs.
inline void quit_main_loop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace dorvik::shared
