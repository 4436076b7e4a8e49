// Pairing by invite: the link in the QR code, and the host's check of the token in it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/clock.h"
#include "proto/src/message.h"

namespace dorvik::proto {

inline constexpr auto kInviteLifetime = 180s;

using InviteToken = ByteArray<16>;

std::string invite_link(std::string_view ticket, const DeviceId& device_id, std::string_view name,
                        std::string_view token);

enum class InviteCheck { Accepted, Rejected, RateLimited };

std::string_view to_text(InviteCheck check);

/// A one-time token that cannot be guessed at for long. Its owner guards it.
class PairingInvite {
 public:
  /// Replaces any open invite.
  void open_invite(Instant now, const InviteToken& token);
  bool invite_is_open(Instant now) const;
  void close_invite();

  /// `source` is the presenter's node id. The right token uses the invite up.
  InviteCheck check_invite_secret(std::string_view presented, const std::string& source,
                                  Instant now);

 private:
  std::optional<std::string> expected_;
  Instant expiry_;
  std::map<std::string, std::uint32_t> failures_;
};

}  // namespace dorvik::proto
