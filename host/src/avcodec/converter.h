// Turns screen pictures into what the encoders take. Each converter belongs to one thread.
#pragma once

#include <list>
#include <optional>
#include <span>

extern "C" {
#include <libswscale/swscale.h>
}

#include "host/src/picture.h"
#include "host/src/shared/av.h"

namespace dorvik::host {

/// Along one side of a scaled picture: parts start on multiples of these, where the scaler's
/// filters repeat.
struct ScaleGrid {
  std::uint32_t source_step = 0;
  std::uint32_t target_step = 0;
};

/// From BGRX to NV12 in limited-range BT.709, scaling on the way.
class Nv12Converter {
 public:
  /// This is the slowest step on a picture's way, so libswscale spreads it over threads, more of
  /// them for a larger picture.
  static Result<Nv12Converter> open(PixelSize source, PixelSize target);

  /// An NV12 frame of the target size, with buffers of its own.
  static Result<shared::AvFrame> make_frame(PixelSize target);

  /// The picture must have the source size. The frame is overwritten by the next call.
  Result<AVFrame*> convert(const BgrxPicture& picture);

  /// Into a frame of `make_frame`.
  Result<> convert_into(const BgrxPicture& picture, AVFrame& frame);

  /// Only what these parts of the picture change in a frame that showed the picture before
  /// them. The frame then holds what `convert_into` would give, to the byte.
  Result<> convert_changes(const BgrxPicture& picture, std::span<const PixelRect> changed,
                           AVFrame& frame);

 private:
  /// A converter of one part's size, and the frame that it writes.
  struct PartScaler {
    PixelSize target;
    Handle<SwsContext, sws_freeContext> scaler;
    shared::AvFrame frame;
  };

  Nv12Converter() = default;

  /// Where the scale has no grid: whole rows of the target.
  Result<> convert_rows(const BgrxPicture& picture, std::span<const PixelRect> changed,
                        AVFrame& frame);
  Result<PartScaler*> part_scaler(PixelSize target);

  PixelSize source_size_;
  PixelSize target_size_;
  /// Unset along a side whose scale has no such grid: changes are then converted as whole rows.
  std::optional<ScaleGrid> columns_;
  std::optional<ScaleGrid> rows_;
  Handle<SwsContext, sws_freeContext> scaler_;
  /// The same on two threads, for a few rows; opened when first needed.
  Handle<SwsContext, sws_freeContext> row_scaler_;
  shared::AvFrame source_;
  shared::AvFrame target_;
  /// The most recently used first.
  std::list<PartScaler> part_scalers_;
};

}  // namespace dorvik::host
