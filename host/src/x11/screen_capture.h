// Pictures of the X screen, and word of when it has changed. Each capture belongs to one thread.
#pragma once

#include <cstdint>
#include <optional>

#include <sys/shm.h>

#include "base/src/clock.h"
#include "host/src/picture.h"
#include "host/src/x11/display.h"

namespace dorvik::host {

/// The server frees its side of the shared memory and of the damage when the connection closes.
class ScreenCapture {
 public:
  /// The size of every picture: the screen's at set-up.
  PixelSize size() const { return display_.size(); }

  /// Whether the screen has changed since the last call. True at once for the first call, and for
  /// every call if the server cannot tell.
  Result<bool> wait_for_damage(Duration timeout);

  /// The picture is valid until the next grab. Fails once the screen has another size.
  Result<BgrxPicture> grab_frame();

 private:
  /// Memory that the server writes pictures into.
  struct Segment {
    std::uint32_t id = 0;
    Handle<std::uint8_t, shmdt> memory;
  };

  struct Damage {
    std::uint32_t id = 0;
    int notify_event = 0;
  };

  friend Result<ScreenCapture> setup_capture();
  explicit ScreenCapture(XDisplay display) : display_(std::move(display)) {}

  Result<Segment> attach_segment() const;
  Result<Damage> create_damage(const xcb_query_extension_reply_t& extension) const;
  Result<> take_events();
  void wait_for_events(Duration timeout) const;
  Result<ByteView> grab_into_segment();
  Result<ByteView> grab_through_socket();

  XDisplay display_;
  std::optional<Segment> segment_;
  /// Holds the last picture when there is no segment.
  XData<xcb_get_image_reply_t> image_;
  std::optional<Damage> damage_;
  bool damage_pending_ = true;
};

/// Opens a connection of its own. The screen must have 32 bits a pixel.
Result<ScreenCapture> setup_capture();

}  // namespace dorvik::host
