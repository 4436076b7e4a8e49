// Turns screen pictures into what the encoders take. Each converter belongs to one thread.
#pragma once

extern "C" {
#include <libswscale/swscale.h>
}

#include "host/src/picture.h"
#include "host/src/shared/av.h"

namespace dorvik::host {

/// From BGRX to NV12 in limited-range BT.709, scaling on the way.
class Nv12Converter {
 public:
  /// This is the slowest step on a picture's way, so libswscale spreads it over several threads.
  static Result<Nv12Converter> open(PixelSize source, PixelSize target);

  /// The picture must have the source size. The frame is overwritten by the next call.
  Result<AVFrame*> convert(const BgrxPicture& picture);

 private:
  Nv12Converter() = default;

  Handle<SwsContext, sws_freeContext> scaler_;
  shared::AvFrame source_;
  shared::AvFrame target_;
};

}  // namespace dorvik::host
