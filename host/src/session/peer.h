// The other end of a session, and all that the session can do to it.
#pragma once

#include <optional>

#include "base/src/address.h"
#include "host/src/net/net_error.h"
#include "host/src/video/stream.h"
#include "proto/src/message.h"
#include "transport/src/identity.h"

namespace dorvik::host {

class SessionPeer {
 public:
  virtual ~SessionPeer() = default;

  /// As the handshake proved it. What a peer's messages say about who it is counts for nothing.
  virtual const transport::NodeId& node() const = 0;
  /// None while it is reached through a relay.
  virtual std::optional<IpAddress> direct_path_address() const = 0;

  /// Never waits.
  virtual Result<void, NetError> send_message(const proto::Message& message) = 0;
  virtual VideoStream start_video(const proto::DisplayInfo& display, CaptureRunner runner) = 0;

  /// Lets a stranger stay for as long as the user is asked about it.
  virtual void release_admission_reservation() = 0;
  /// From now on it is no stranger.
  virtual void lift_admission_limits() = 0;
};

}  // namespace dorvik::host
