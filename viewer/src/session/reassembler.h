// Puts video messages back together from their datagrams, in bounded memory whatever arrives, and
// lets them out in the order of their ids. It belongs to one session.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/clock.h"

namespace dorvik::viewer {

struct WholeMessage {
  Bytes frame;
  /// How many messages before this one never became whole, and now never will.
  std::uint32_t lost = 0;
  std::uint32_t id = 0;

  bool operator==(const WholeMessage&) const = default;
};

/// A message that becomes whole while one before it is still missing a fragment is held back: the
/// sender may yet send that fragment again. Once the message held longest has waited its grace,
/// what it waits for is given up. A keyframe needs nothing before it, so it is let out as soon as
/// it is whole, and whatever is older is given up.
class FragmentReassembler {
 public:
  /// The messages that this datagram lets out, oldest first. One that is malformed, repeated or
  /// late is dropped.
  std::vector<WholeMessage> push(Bytes datagram, Instant now);

  /// Gives up what keeps back a message that has waited more than `grace`, and lets out what may
  /// go then.
  std::vector<WholeMessage> give_up_overdue(Instant now, Duration grace);
  /// When `give_up_overdue` has something to do; none while nothing is held back.
  std::optional<Instant> deadline(Duration grace) const;

  /// Gives up the messages under way; the next whole one counts them. False when there were none.
  bool drop_partials();
  /// Whether some message lacks a fragment.
  bool under_way() const;

  /// The highest id of any fragment taken so far.
  std::optional<std::uint32_t> newest_id() const { return newest_id_; }

 private:
  struct PartialMessage {
    /// By fragment index; empty until it arrives. Kept with their headers, which spares a copy.
    std::vector<Bytes> datagrams;
    std::size_t received = 0;
    std::size_t chunk_bytes = 0;
    /// When the last fragment came.
    std::optional<Instant> whole_since;

    Bytes join() const;
    /// The first chunks, as many as make `size` bytes.
    Bytes head(std::size_t size) const;
  };

  /// Lets out the oldest messages while they are whole and nothing before them is missing; with
  /// `force`, the first even if something is.
  void let_out(std::vector<WholeMessage>& out, bool force = false);
  void give_up_first_gap(std::vector<WholeMessage>& out);
  /// Gives up every message before `id`, which is whole, and lets it out.
  void give_up_before(std::uint32_t id, std::vector<WholeMessage>& out);
  std::map<std::uint32_t, PartialMessage>::const_iterator first_whole() const;
  void drop_oldest();

  /// Three ids, none until there is one. `last_completed_` is that of the last message let out:
  /// the next one counts as lost what lies between the two. `done_through_` is the highest that is
  /// finished with, let out or given up, so that later fragments of it or of any before it are
  /// ignored. `newest_id_` is the highest of any fragment taken. The oldest message under way is
  /// in line when it directly follows `done_through_`: nothing before it is still awaited, and it
  /// may be let out once whole. One that is not in line waits, whole, for what comes before it.
  std::optional<std::uint32_t> last_completed_;
  std::optional<std::uint32_t> done_through_;
  std::optional<std::uint32_t> newest_id_;
  std::map<std::uint32_t, PartialMessage> messages_;
  std::size_t held_bytes_ = 0;
};

}  // namespace dorvik::viewer
