// The fragments of the frames sent lately, kept while the viewer can still use them so that a
// lost one can be sent again. For the network thread.
//
// A viewer that gives up an incomplete frame as soon as a later one is whole can use a repeat only
// if it comes first, which is why repeats leave ahead of newer fragments. One that waits for the
// missing piece waits about a round trip and a margin; a keyframe is worth a longer wait, since
// the frames after it build on it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/clock.h"
#include "transport/src/connection.h"

namespace dorvik::host {

class SentFrames {
 public:
  struct Fragment {
    Bytes datagram;
    transport::DatagramNumber number = 0;
  };

  /// A frame whose fragments follow with `add`. Forgets those that are no longer of use.
  void start(bool is_keyframe, Instant now, Duration rtt);
  void add(Bytes datagram, transport::DatagramNumber number, Instant now);

  /// The fragment that a lost datagram carried, if it is worth sending again. Once it is sent, its
  /// new number goes in its place.
  Fragment* lost(transport::DatagramNumber number, Instant now, Duration rtt);

  /// Whether a fragment of a keyframe was reported lost since the last call.
  bool take_keyframe_loss() { return std::exchange(keyframe_loss_, false); }

  /// The fragments of the frames still kept: those of use, and the one sent last however old it
  /// grows. A still screen repairs them all, since a repeat that was lost last reveals nothing.
  auto kept() { return frames_ | std::views::transform(&Frame::fragments) | std::views::join; }
  auto kept() const {
    return frames_ | std::views::transform(&Frame::fragments) | std::views::join;
  }

 private:
  struct Frame {
    bool is_keyframe = false;
    /// When its last fragment was handed to the transport.
    Instant finished;
    std::vector<Fragment> fragments;
  };

  static bool still_of_use(const Frame& frame, Instant now, Duration rtt);

  std::deque<Frame> frames_;
  bool keyframe_loss_ = false;
};

}  // namespace dorvik::host
