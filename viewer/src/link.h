// Reads the links that open the app: "dorvik://pair?…", or the same under "tessary:". Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proto/src/message.h"

namespace dorvik::viewer {

struct InviteLink {
  /// Not empty, and not yet parsed.
  std::string ticket;
  proto::DeviceId id{};
  std::string token;
  std::string name;

  bool operator==(const InviteLink&) const = default;
};

bool is_app_scheme(std::string_view text);

/// Whether the text is meant as a pairing link, complete or not.
bool is_pair_link(std::string_view text);

std::optional<InviteLink> parse_invite_link(std::string_view text);

}  // namespace dorvik::viewer
