#include "app/src/page/pairing_link.h"

#include "base/src/text.h"
#include "transport/src/ticket.h"
#include "viewer/src/link.h"

namespace dorvik::app {

std::optional<PendingInvite> read_pairing_link(std::string_view text) {
  const auto link = viewer::parse_invite_link(trim(text));
  if (!link) return std::nullopt;
  const auto host = transport::parse_ticket(link->ticket);
  if (!host) return std::nullopt;
  return PendingInvite{to_text(host->id), link->name, link->ticket, link->token};
}

}  // namespace dorvik::app
