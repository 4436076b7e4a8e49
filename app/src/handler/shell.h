// All that the event handler does to the window, so that its decisions need no toolkit. Main
// thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/src/page/messages.h"
#include "app/src/surface/geometry.h"

namespace dorvik::app {

class FrameSlot;

class Shell {
 public:
  virtual ~Shell() = default;

  /// Does not wait for the page, and never learns what became of the message there.
  virtual void deliver_to_page(const PageNotice& notice) = 0;

  virtual void bring_to_front() = 0;

  /// True when that turns full screen on.
  virtual bool toggle_fullscreen() = 0;

  virtual std::optional<std::string> read_clipboard_text() = 0;

  /// Where decode threads leave their pictures, until the next `clear_video`.
  virtual std::shared_ptr<FrameSlot> frame_slot() const = 0;
  virtual void set_video_rect(const VideoRect& rect) = 0;
  virtual void clear_video() = 0;

  /// Ends the event loop, and with it the program.
  virtual void quit() = 0;
};

}  // namespace dorvik::app
