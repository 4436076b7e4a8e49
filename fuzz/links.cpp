// Texts that a link, the clipboard or a peer brings: pairing links, tickets, URLs and addresses.
#include "app/src/page/pairing_link.h"
#include "base/src/text.h"
#include "fuzz/fuzzer.h"
#include "proto/src/invite.h"
#include "transport/src/ticket.h"
#include "viewer/src/link.h"

namespace dorvik::fuzz {
namespace {

void check_link(std::string_view text) {
  const auto link = viewer::parse_invite_link(text);
  if (!link) return;
  check(viewer::is_pair_link(text) && viewer::is_app_scheme(text), "a whole link is known as one");
  check(is_utf8(link->name) && is_utf8(link->token), "a link's values are text");
  const std::string written = proto::invite_link(link->ticket, link->id, link->name, link->token);
  check(viewer::parse_invite_link(written) == link, "a link reads as it was written");

  const auto invite = app::read_pairing_link(written);
  const auto host = transport::parse_ticket(link->ticket);
  check(invite.has_value() == host.has_value(), "a link is as good as its ticket");
  check(!invite || transport::parse_node_id(invite->key) == host->id, "its key is its ticket's");
}

void check_ticket(std::string_view text) {
  const auto address = transport::parse_ticket(text);
  if (!address) return;
  check(ticket_text(*address) == text, "a ticket has one spelling");
  for (const Url& relay : address->relays) {
    check(relay.text.starts_with("https://") && !relay.host.empty(), "a relay speaks https");
  }
}

void check_url(std::string_view text) {
  const auto url = parse_url(text);
  if (!url) return;
  check(parse_url(url->text).value_or(Url{}) == *url, "a URL's normal form means the same");
  if (url->scheme != "https" || url->text.size() > 1000) return;
  const transport::NodeAddress address{.relays = {*url}};
  check(transport::parse_ticket(ticket_text(address)).value_or(transport::NodeAddress{}) == address,
        "a ticket can carry any relay");
}

void check_redirect(std::string_view location) {
  static const Url base = *parse_url("https://id.example/v1/account?a=b");
  const auto url = resolve_url(base, location);
  check(!url || parse_url(url->text).value_or(Url{}) == *url, "a redirect leads where it says");
}

void check_socket_address(std::string_view text) {
  const auto address = parse_socket_address(text);
  check(!address || parse_socket_address(to_text(*address)) == address,
        "an address reads as it was written");
}

}  // namespace

void run(ByteView input) {
  const std::string_view text = chars_of(input);
  check_link(text);
  check_ticket(text);
  check_url(text);
  check_redirect(text);
  check_socket_address(text);
}

}  // namespace dorvik::fuzz
