// Pictures of the X screen, and word of when it has changed. Each capture belongs to one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

  /// The whole screen. The picture is valid until the next grab. Fails once the screen has
  /// another size.
  Result<BgrxPicture> grab_frame();

  /// What changed since the last grab, as far as the damage waited for so far tells.
  struct Changes {
    /// The whole screen: what did not change is as the grab before left it.
    BgrxPicture picture;
    /// Everything may have changed, and `rects` is empty.
    bool whole = true;
    std::vector<PixelRect> rects;
  };

  /// Grabs only what changed, when the server says what that was and it is not most of the
  /// screen. Every other pixel keeps what an earlier grab put there.
  Result<Changes> grab_changes();

 private:
  /// Memory that the server writes pictures into.
  struct Segment {
    std::uint32_t id = 0;
    Handle<std::uint8_t, shmdt> memory;
  };

  struct Damage {
    std::uint32_t id = 0;
    int notify_event = 0;
    /// Receives what changed when the damage is taken; none without XFIXES.
    std::uint32_t parts = 0;
  };

  friend Result<ScreenCapture> setup_capture();
  explicit ScreenCapture(XDisplay display) : display_(std::move(display)) {}

  Result<Segment> attach_segment(std::size_t bytes) const;
  Result<Damage> create_damage(const xcb_query_extension_reply_t& extension) const;
  std::uint32_t create_region() const;
  Result<> take_events();
  void wait_for_events(Duration timeout) const;
  Result<> take_damaged_rects();
  Result<> grab_whole();
  Result<> grab_rects(const std::vector<PixelRect>& rects);
  Result<std::uint8_t*> scratch(std::size_t bytes);
  std::uint8_t* pixels() { return segment_ ? segment_->memory.get() : pixels_.data(); }

  XDisplay display_;
  std::optional<Segment> segment_;
  /// Where changed parts land before they are copied into the picture.
  std::optional<Segment> scratch_segment_;
  /// It could not be had, and is not asked for again.
  bool scratch_failed_ = false;
  /// The picture when there is no segment.
  Bytes pixels_;
  std::optional<Damage> damage_;
  bool damage_pending_ = true;
  /// Since the last grab. Nothing known means everything.
  std::optional<std::vector<PixelRect>> changed_;
};

/// Opens a connection of its own. The screen must have 32 bits a pixel.
Result<ScreenCapture> setup_capture();

}  // namespace dorvik::host
