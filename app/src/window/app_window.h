// The app's window: the page, over the surface that the picture is drawn on. Main thread only.
#pragma once

#include <functional>
#include <optional>

#include <gtk/gtk.h>

#include "app/src/handler/shell.h"
#include "app/src/surface/video_surface.h"
#include "app/src/window/web_view.h"

namespace dorvik::app {

/// Made once, after `start_toolkit`, and kept until the process ends.
class AppWindow final : public Shell {
 public:
  /// With a `timed_run` the picture's latency is measured for that long, and `Quit` posted.
  AppWindow(const WebViewSetup& page, std::optional<Duration> timed_run, const EventProxy& proxy);

  /// `handler` is called when the user closes the window, which has left the screen by then.
  void on_close_request(std::function<void()> handler);

  void deliver_to_page(const PageNotice& notice) override { page_.post_to_page(notice); }
  void bring_to_front() override;
  bool toggle_fullscreen() override;
  std::optional<std::string> read_clipboard_text() override;
  std::shared_ptr<FrameSlot> frame_slot() const override { return video_.frame_slot(); }
  void set_video_rect(const VideoRect& rect) override;
  void clear_video() override;
  void quit() override;

 private:
  GtkWindow* window_;
  WebView page_;
  VideoSurface video_;
  /// As last asked for or reported: the window manager takes its time to act.
  bool fullscreen_ = false;
};

}  // namespace dorvik::app
