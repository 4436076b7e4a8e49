// Sends a stream's frames as datagrams. For the network thread.
//
// A viewer learns that it has lost a frame from the next one. After the last frame before the
// screen goes still there is none, so what is missing of that frame is sent again.
#pragma once

#include <vector>

#include "host/src/net/shared_connection.h"

namespace dorvik::host {

class FrameSender {
 public:
  explicit FrameSender(SharedConnection connection) : connection_(std::move(connection)) {}

  /// False for a frame that had to be skipped. Fails only when the connection can carry no more
  /// video.
  Task<Result<bool>> send(ByteView frame);

  /// When to call `repair`, unless a frame comes first. `kNever` once the last one has arrived.
  Instant next_repair() const;

  /// Sends fragments of the last frame again that the viewer has not acknowledged.
  void repair();

 private:
  struct SentFragment {
    Bytes datagram;
    transport::DatagramNumber number = 0;
  };

  /// The free bytes that the transport's buffer must have before it is given another fragment.
  std::size_t least_space() const;

  SharedConnection connection_;
  std::vector<SentFragment> unacknowledged_;
};

}  // namespace dorvik::host
