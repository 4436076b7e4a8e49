// How many threads the conversion and the encoder get: more for a larger picture, so that a small
// one wakes few. Safe on any thread.
#pragma once

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/cpu.h>
}

#include "host/src/picture.h"

namespace dorvik::host {

/// How many pixels each thread takes on, and the most threads worth waking for a picture.
struct ThreadShare {
  std::uint64_t pixels_per_thread = 1;
  int most = 1;
};

/// One for each share of the picture, at least one, and never more than the machine has cores.
inline int threads_for(PixelSize picture, ThreadShare share) {
  const std::uint64_t wanted =
      (std::uint64_t{picture.width} * picture.height + share.pixels_per_thread - 1) /
      share.pixels_per_thread;
  return static_cast<int>(
      std::clamp<std::uint64_t>(wanted, 1, std::max(std::min(av_cpu_count(), share.most), 1)));
}

}  // namespace dorvik::host
