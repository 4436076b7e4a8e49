#include "app/src/handler/invites.h"

#include <utility>

#include "base/src/log.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

}  // namespace

void Invites::hand_over(std::string link) {
  launch_link_ = std::move(link);
  shell_.deliver_to_page(launched_message());
}

void Invites::read(const request::Invite& request) {
  if (request.link) {
    invite_reply(request.link, "link", request.id);
  } else {
    invite_reply(shell_.read_clipboard_text(), "clipboard", request.id);
  }
}

void Invites::read(const request::Launch& request) {
  const auto link = std::exchange(launch_link_, std::nullopt);
  invite_reply(link, link ? NullableText("link") : std::nullopt, request.id);
}

std::optional<PendingInvite> Invites::invite_for_connect(std::string_view key) const {
  return pending_invite_ && pending_invite_->key == key ? pending_invite_ : std::nullopt;
}

void Invites::use_up(std::string_view key) {
  if (invite_for_connect(key)) pending_invite_.reset();
}

void Invites::invite_reply(const std::optional<std::string>& link, NullableText error,
                           RequestId id) {
  pending_invite_ = link.and_then(read_pairing_link);
  if (!pending_invite_) {
    shell_.deliver_to_page(invite_error_answer(error, id));
    return;
  }
  kLog.info("pairing link to {} ({})", pending_invite_->name, pending_invite_->key);
  shell_.deliver_to_page(invite_answer(*pending_invite_, id));
}

}  // namespace dorvik::app
