// What a stream's capture thread does: it grabs the X screen when it changes, encodes it and
// queues the frames.
#pragma once

#include <optional>
#include <vector>

#include "base/src/os.h"
#include "host/src/avcodec/kinds.h"
#include "host/src/video/capture_job.h"

namespace dorvik::host {

struct CaptureOptions {
  /// Tried in this order.
  std::vector<EncoderKind> encoders{kEncoderKinds.begin(), kEncoderKinds.end()};
  /// An existing file to which every access unit is appended.
  std::optional<Path> dump_path;
};

/// Runs until the stream is stopped, or until it fails, which it tells the stream's session.
void capture_loop(CaptureJob& job, const CaptureOptions& options);

/// Runs `capture_loop` with these options for every stream, one at a time. A viewer can start and
/// stop streams much faster than an encoder opens, and each encoder holds many megabytes.
CaptureRunner capture_runner(CaptureOptions options);

}  // namespace dorvik::host
