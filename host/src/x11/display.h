// A connection to the X server, and its answers as results. Each belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

#include "base/src/handle.h"
#include "base/src/log.h"
#include "base/src/result.h"
#include "host/src/picture.h"

namespace dorvik::host {

inline const Logger kX11Log("dorvik_host::x11");

/// Owns a reply, an event or an error.
template <typename T>
using XData = Handle<T, std::free>;

using XEvent = XData<xcb_generic_event_t>;

/// An event's code, whether the server or another client sent it. An error has the code 0.
inline int event_code(const XEvent& event) { return event->response_type & 0x7F; }

std::string x_error_text(const xcb_generic_error_t& error);

class XDisplay {
 public:
  /// Takes over a connection, also one that failed.
  static Result<XDisplay> adopt(xcb_connection_t* connection, std::uint32_t screen_number);

  xcb_connection_t* connection() const { return connection_.get(); }
  xcb_window_t root() const { return screen_.root; }
  int depth() const { return screen_.root_depth; }
  /// 0 when the server lists no format for the root window's depth.
  int bits_per_pixel() const;
  /// The screen's size when the connection was made.
  PixelSize size() const { return {screen_.width_in_pixels, screen_.height_in_pixels}; }

  /// Has the server send ConfigureNotify when the screen changes size. The event may carry the
  /// old size, so ask `current_size`.
  void watch_size() const;
  Result<PixelSize> current_size() const;

  /// Null for an extension that the server lacks.
  Result<const xcb_query_extension_reply_t*> find_extension(xcb_extension_t& extension) const;

  /// Waits for a reply: `display.reply(xcb_get_image_reply, cookie)`.
  template <typename T, typename Cookie>
  Result<XData<T>> reply(T* (*wait)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                         Cookie cookie) const {
    xcb_generic_error_t* error = nullptr;
    XData<T> answer(wait(connection(), cookie, &error));
    if (auto checked = check_outcome(XData<xcb_generic_error_t>(error)); !checked) {
      return fail(checked);
    }
    return answer;
  }

  /// Waits for the outcome of a checked request that has no reply.
  Result<> check(xcb_void_cookie_t cookie) const;

  /// Fails once the connection is broken, which it then stays.
  Result<> status() const;
  Result<> flush() const;

  /// Waits until the server has carried out every request so far, or is gone.
  void sync() const;

  /// Never waits. Null when no event is there, or the connection is broken.
  XEvent next_event() const { return XEvent(xcb_poll_for_event(connection())); }

 private:
  explicit XDisplay(xcb_connection_t* connection) : connection_(connection) {}

  Result<> check_outcome(XData<xcb_generic_error_t> error) const;

  Handle<xcb_connection_t, xcb_disconnect> connection_;
  xcb_screen_t screen_{};
};

/// Connects to `DISPLAY`. If that fails for a local display, its socket is tried once more without
/// authorization.
Result<XDisplay> connect_display();

}  // namespace dorvik::host
