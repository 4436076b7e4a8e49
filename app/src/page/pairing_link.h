// A pairing link as the program keeps it for the page, which sees only its key and name. Safe on
// any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvik::app {

struct PendingInvite {
  /// The node id in the ticket.
  std::string key;
  std::string name;
  std::string ticket;
  std::string token;
};

/// Nothing unless the text, trimmed, is a whole pairing link with a readable ticket.
std::optional<PendingInvite> read_pairing_link(std::string_view text);

}  // namespace dorvik::app
