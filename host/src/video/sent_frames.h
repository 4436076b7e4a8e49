// The fragments of the frames sent lately, kept while the viewer can still use them so that a
// lost one can be sent again. For the network thread.
//
// A viewer that gives up an incomplete frame as soon as a later one is whole can use a repeat only
// if it comes first, which is why repeats leave ahead of newer fragments. One that waits for the
// missing piece waits about a round trip and a margin; a keyframe is worth a longer wait, since
// the frames after it build on it. A fragment lost later than that is lost for good: the viewer
// has given its frame up, and every frame after it up to the next keyframe.
//
// Each copy of a fragment that leaves has a number of its own, and repeats do not follow the order
// of the frames. So every number is placed by what it carried, and the loss of a copy that a later
// one has replaced loses nothing: the later copy decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <ranges>
#include <variant>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/clock.h"
#include "transport/src/connection.h"

namespace dorvik::host {

/// The viewer has given up a frame from the newest keyframe on, and can show nothing more until
/// another keyframe.
struct PictureBreak {
  /// The newest keyframe itself, which then answers no request.
  bool keyframe_lost = false;
};

class SentFrames {
 public:
  /// Counts the frames from 0, and their fragments from 0 in each.
  struct FragmentId {
    std::uint64_t frame = 0;
    std::size_t index = 0;

    bool operator==(const FragmentId&) const = default;
  };

  struct Fragment {
    FragmentId id;
    Bytes datagram;
    /// Of its newest copy.
    transport::DatagramNumber number = 0;
  };

  /// What the loss of one copy of a fragment calls for.
  struct Resend {
    FragmentId fragment;
    /// A repeat that has not left by then is of no more use.
    Instant worth_until;
  };
  /// The viewer has given its frame up.
  struct TooLate {};
  /// A later copy has replaced it, or it was never one of ours.
  struct NothingLost {};
  using Loss = std::variant<Resend, TooLate, NothingLost>;

  /// A frame whose fragments follow with `add`. Forgets those that are no longer of use.
  void start(bool is_keyframe, Instant now, Duration rtt);
  void add(Bytes datagram, transport::DatagramNumber number, Instant now);

  /// A fragment is worth sending again while its frame is of use, and for the frame started last
  /// however old it grows.
  Loss lost(transport::DatagramNumber number, Instant now, Duration rtt);
  const Bytes& datagram(FragmentId fragment) const;
  /// A new copy of the fragment has left as `number`, and takes the place of the one before.
  void resent(FragmentId fragment, transport::DatagramNumber number);

  /// The viewer heard nothing of ours from `from` to `to`, as far as the link showed: the frames
  /// that left meanwhile were lost. When the silence outlasted even a keyframe's use, the first of
  /// them, sent as it began, is beyond repair unless it is the last, and so is every one after it:
  /// the viewer has lost one for good, which its acknowledgements would tell a round trip later.
  void silence_ended(Instant from, Instant to, Duration rtt);
  /// Whether a frame that left at `from` is of no more use to the viewer at `now`, keyframe or not,
  /// should the link have carried nothing since.
  static bool outlasts_use(Instant from, Instant now, Duration rtt);

  /// Whether the newest keyframe, or a frame after it, has been lost for good since the last
  /// call. Every frame kept is then forgotten: none is of use to the viewer any more.
  std::optional<PictureBreak> take_break();

  /// Whether the frame started last builds on one that the viewer has lost for good.
  bool last_is_broken() const { return broken_; }

  /// What a still screen repairs: the fragments of the frame started last, however old it has
  /// grown, and of those before it that were still of use when it started, since older ones are
  /// forgotten only then. The last one's losses no later frame would reveal, nor that of a repeat
  /// sent last.
  auto kept() const {
    return frames_ | std::views::transform(&Frame::fragments) | std::views::join;
  }

 private:
  struct Frame {
    bool is_keyframe = false;
    std::uint64_t serial = 0;
    /// When its last fragment was handed to the transport.
    Instant finished;
    std::vector<Fragment> fragments;
  };

  static bool still_of_use(const Frame& frame, Instant now, Duration rtt);
  static Instant worth_until(const Frame& frame, Duration rtt);
  Frame* kept_frame(std::uint64_t serial);
  void record(transport::DatagramNumber number, FragmentId fragment);
  void lost_for_good(std::uint64_t serial);

  /// The frames kept, by serial without a gap.
  std::deque<Frame> frames_;
  std::uint64_t started_ = 0;
  /// When the last fragment of any frame was handed to the transport, and of any before the one
  /// started last.
  std::optional<Instant> last_sent_;
  std::optional<Instant> last_sent_before_last_;
  /// The fragment that each newest copy carries, also of frames forgotten, so that a loss reported
  /// late is placed all the same. Copies replaced since are not here.
  std::map<transport::DatagramNumber, FragmentId> copies_;
  /// The newest keyframe, from which on the viewer can show every frame unless `broken_`, which
  /// one lost for good sets until the next keyframe.
  std::optional<std::uint64_t> keyframe_serial_;
  bool broken_ = false;
  /// Not taken yet.
  std::optional<PictureBreak> break_;
};

}  // namespace dorvik::host
