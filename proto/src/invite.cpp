#include "proto/src/invite.h"

#include <utility>

#include "base/src/crypto.h"
#include "base/src/text.h"
#include "base/src/url.h"
#include "proto/src/pairing.h"

namespace dorvik::proto {
namespace {

constexpr std::uint32_t kMostFailuresPerSource = 3;
/// A node id costs nothing to make, so the invite also has a limit for all sources together.
constexpr std::uint32_t kMostFailures = 10;

std::string link_value(std::string_view value) { return percent_encode(value, "!$'()*+,;:/?@"); }

}  // namespace

std::string invite_link(std::string_view ticket, const DeviceId& device_id, std::string_view name,
                        std::string_view token) {
  return fmt::format("dorvik://pair?ticket={}&id={}&name={}&token={}", link_value(ticket),
                     uuid_text(device_id), link_value(name), link_value(token));
}

std::string_view to_text(InviteCheck check) {
  constexpr std::string_view kNames[] = {"Accepted", "Rejected", "RateLimited"};
  return kNames[std::to_underlying(check)];
}

void PairingInvite::open_invite(Instant now, const InviteToken& token) {
  expected_ = hex_text(token);
  expiry_ = now + kInviteLifetime;
  failures_.clear();
}

bool PairingInvite::invite_is_open(Instant now) const { return expected_ && now < expiry_; }

void PairingInvite::close_invite() {
  expected_.reset();
  failures_.clear();
}

InviteCheck PairingInvite::check_invite_secret(std::string_view presented,
                                               const std::string& source, Instant now) {
  if (!invite_is_open(now) || source.empty()) return InviteCheck::Rejected;
  std::uint32_t& its_failures = failures_[source];
  if (its_failures >= kMostFailuresPerSource) return InviteCheck::RateLimited;

  if (constant_time_equal(bytes_of(to_lower(trim(presented))), bytes_of(*expected_))) {
    close_invite();
    return InviteCheck::Accepted;
  }

  ++its_failures;
  std::uint32_t total = 0;
  for (const auto& [_, count] : failures_) total += count;
  if (total >= kMostFailures) expected_.reset();
  return InviteCheck::Rejected;
}

}  // namespace dorvik::proto
