// Pairing links, from wherever they come until a pairing uses them up. The page is told whose a
// link is, but never its token. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/src/handler/shell.h"
#include "app/src/page/pairing_link.h"
#include "app/src/page/request.h"

namespace dorvik::app {

class Invites {
 public:
  /// `launch_link` is the one on this start's command line.
  Invites(Shell& shell, std::optional<std::string> launch_link)
      : shell_(shell), launch_link_(std::move(launch_link)) {}

  /// Keeps the link of a later start, and has the page ask for it.
  void hand_over(std::string link);

  /// Each answers the page and replaces the pending invite, if need be with none.
  void read(const request::Invite& request);
  void read(const request::Launch& request);

  /// The pending invite, if it is to that host.
  std::optional<PendingInvite> invite_for_connect(std::string_view key) const;

  /// Drops the pending invite, if it is to that host.
  void use_up(std::string_view key);

 private:
  /// `error` is the page's word for where an unreadable link came from.
  void invite_reply(const std::optional<std::string>& link, NullableText error, RequestId id);

  Shell& shell_;
  std::optional<std::string> launch_link_;
  std::optional<PendingInvite> pending_invite_;
};

}  // namespace dorvik::app
