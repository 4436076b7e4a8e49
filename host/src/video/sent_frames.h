// The fragments of the frames sent lately, kept while the viewer can still use them so that a
// lost one can be sent again. For the network thread.
//
// A viewer that gives up an incomplete frame as soon as a later one is whole can use a repeat only
// if it comes first, which is why repeats leave ahead of newer fragments. One that waits for the
// missing piece waits about a round trip and a margin; a keyframe is worth a longer wait, since
// the frames after it build on it. A fragment lost later than that is lost for good: the viewer
// has given its frame up, and every frame after it up to the next keyframe.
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
    /// The datagram that carries it now: a repeat has a number of its own.
    transport::DatagramNumber number = 0;
  };

  /// A lost fragment that is worth sending again, until `worth_until`.
  struct Repeat {
    Fragment* fragment = nullptr;
    Instant worth_until;
  };

  /// A frame whose fragments follow with `add`. Forgets those that are no longer of use.
  void start(bool is_keyframe, Instant now, Duration rtt);
  void add(Bytes datagram, transport::DatagramNumber number, Instant now);

  /// What to send for a lost datagram, if it is still worth it: while its frame is of use, and
  /// for the frame started last however old it grows. Once it is sent, its new number goes in its
  /// place.
  std::optional<Repeat> lost(transport::DatagramNumber number, Instant now, Duration rtt);

  /// Whether the newest keyframe has lost a fragment for good since the last call.
  bool take_keyframe_damage() { return std::exchange(keyframe_damaged_, false); }

  /// Whether a fragment of the newest keyframe, or of a frame after it, has been lost for good
  /// since the last call: the viewer can show nothing more until another keyframe.
  bool take_break() { return std::exchange(broken_, false); }

  /// Whether the frame started last builds on one that the viewer has lost for good.
  bool last_is_broken() const { return last_broken_; }

  /// Forgets every frame: none is of use to the viewer any more, and nothing lost of them counts
  /// until the next keyframe.
  void clear();

  /// What a still screen repairs: the fragments of the frame started last, however old it has
  /// grown, and of those before it that were still of use when it started, since older ones are
  /// forgotten only then. The last one's losses no later frame would reveal, nor that of a repeat
  /// sent last.
  auto kept() { return frames_ | std::views::transform(&Frame::fragments) | std::views::join; }
  auto kept() const {
    return frames_ | std::views::transform(&Frame::fragments) | std::views::join;
  }

 private:
  struct Frame {
    bool is_keyframe = false;
    /// Counts the frames from 0.
    std::uint64_t serial = 0;
    /// When its last fragment was handed to the transport.
    Instant finished;
    std::vector<Fragment> fragments;
  };

  static bool still_of_use(const Frame& frame, Instant now, Duration rtt);
  static Instant worth_until(const Frame& frame, Duration rtt);
  void lost_for_good(const Frame* frame, transport::DatagramNumber number);

  std::deque<Frame> frames_;
  std::uint64_t started_ = 0;
  /// Of the newest keyframe: its serial and the number of its first datagram.
  std::optional<std::uint64_t> keyframe_serial_;
  std::optional<transport::DatagramNumber> keyframe_first_number_;
  bool keyframe_damaged_ = false;
  bool broken_ = false;
  bool last_broken_ = false;
};

}  // namespace dorvik::host
