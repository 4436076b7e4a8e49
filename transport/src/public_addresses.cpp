#include "transport/src/public_addresses.h"

#include <algorithm>

#include "transport/src/random.h"

namespace dorvik::transport {
namespace {

/// A NAT forgets an unused mapping after as little as half a minute.
constexpr Duration kAnswerLife = 15s;
constexpr Duration kAskAgainAfter = 2s;

}  // namespace

std::optional<Bytes> PublicAddresses::take_request(Instant now) {
  if (transaction_ && now - asked_at_ < (answered_ ? kAnswerLife : kAskAgainAfter)) return {};
  transaction_ = unpredictable<sizeof(StunTransaction)>();
  asked_at_ = now;
  answered_ = false;
  return write_binding_request(*transaction_);
}

bool PublicAddresses::on_response(const BindingResponse& response) {
  if (response.transaction != transaction_) return false;
  answered_ = true;
  const SocketAddress& address = response.address;
  if (std::ranges::count(known_, address)) return false;
  std::erase_if(known_, [&](const auto& old) { return old.ip.is_v4() == address.ip.is_v4(); });
  known_.push_back(address);
  return true;
}

}  // namespace dorvik::transport
