// Puts video messages back together from their datagrams, in bounded memory whatever arrives. It
// belongs to one session.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/src/bytes.h"

namespace dorvik::viewer {

struct WholeMessage {
  Bytes frame;
  /// How many messages before this one never became whole, and now never will.
  std::uint32_t lost = 0;

  bool operator==(const WholeMessage&) const = default;
};

class FragmentReassembler {
 public:
  /// The message that this datagram completes. One that is malformed, repeated or late is dropped.
  std::optional<WholeMessage> push(Bytes datagram);

  /// Gives up the messages under way; the next whole one counts them. False when there were none.
  bool drop_partials();

 private:
  struct PartialMessage {
    /// By fragment index; empty until it arrives. Kept with their headers, which spares a copy.
    std::vector<Bytes> datagrams;
    std::size_t received = 0;
    std::size_t chunk_bytes = 0;

    Bytes join() const;
  };

  WholeMessage complete(std::uint32_t id, const PartialMessage& message);
  void drop_oldest();

  std::optional<std::uint32_t> last_completed_;
  std::map<std::uint32_t, PartialMessage> partials_;
  std::size_t held_bytes_ = 0;
};

}  // namespace dorvik::viewer
