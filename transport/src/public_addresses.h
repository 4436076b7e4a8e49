// What our sockets' addresses look like from outside the NAT, as a relay reports them by STUN. It
// does no I/O and is handed the time.
#pragma once

#include <optional>
#include <vector>

#include "base/src/clock.h"
#include "transport/src/relay/stun.h"

namespace dorvik::transport {

class PublicAddresses {
 public:
  /// The request to send to the relay now, unless the last one is recent enough.
  std::optional<Bytes> take_request(Instant now);

  /// True when it told us something new.
  bool on_response(const BindingResponse& response);

  /// At most one of each family.
  const std::vector<SocketAddress>& known() const { return known_; }

 private:
  std::optional<StunTransaction> transaction_;
  Instant asked_at_;
  bool answered_ = false;
  std::vector<SocketAddress> known_;
};

}  // namespace dorvik::transport
