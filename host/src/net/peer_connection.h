// One accepted connection as its session uses it: messages in and out, under the limits of a
// stranger until the session lifts them. For the network thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/src/net/admission_limits.h"
#include "host/src/net/net_error.h"
#include "host/src/net/shared_connection.h"
#include "proto/src/message.h"

namespace dorvik::host {

/// The application codes that the host closes with: the session is over, or a limit was broken.
inline constexpr std::uint64_t kSessionOver = 0;
inline constexpr std::uint64_t kCutOff = 1;

/// What a connection is held to until it is admitted.
struct AdmissionTerms {
  Instant deadline;
  std::vector<Reservation> reservations;
};

using PeerItem = Result<proto::Message, NetError>;

/// Dropping it closes the connection, also for the video streams that share it.
class PeerConnection {
 public:
  /// `arrived_from` is none for a connection that came through a relay.
  PeerConnection(const Executor& executor, const transport::Connection& connection,
                 transport::Stream stream, std::optional<IpAddress> arrived_from,
                 AdmissionTerms terms);

  const transport::NodeId& peer() const { return shared_.transport().peer(); }
  const SharedConnection& shared() const { return shared_; }

  /// None while the peer is reached through a relay.
  std::optional<IpAddress> direct_path_address() const;

  /// Nothing when no item waits. An error is the last item.
  std::optional<PeerItem> next_peer_message() { return reader_.items.try_receive(); }
  /// True once the last item has been taken.
  bool finished() const { return reader_.items.finished(); }
  /// Whether the connection has ended, even with items still to take.
  bool ended() const { return shared_.transport().ended().has_value(); }

  /// Never waits: what the peer has no room for is kept for `flush`.
  Result<void, NetError> send_message(const proto::Message& message);
  Result<void, NetError> flush();
  /// Since when something has been kept; nothing once all is written.
  std::optional<Instant> stalled_since() const { return stalled_since_; }

  /// Notifies `wakeup` of an item, of the last one, of room to flush and of the connection's end.
  void watch(const Wakeup& wakeup) const;

  /// Ends the deadline and frees the connection's places, but keeps its frames small.
  void release_admission_reservation() { guard_.reset(); }
  void lift_admission_limits();

 private:
  struct AdmissionGuard {
    std::vector<Reservation> reservations;
    ScopedTask admission_watchdog;
  };

  struct Reader {
    Receiver<PeerItem> items;
    ScopedTask task;
  };

  Reader start_reader(const Executor& executor) const;

  SharedConnection shared_;
  transport::Stream stream_;
  std::optional<IpAddress> arrived_from_;
  std::optional<AdmissionGuard> guard_;
  /// The largest payload that the reader takes.
  std::shared_ptr<std::size_t> frame_limit_;
  Reader reader_;
  Bytes unsent_;
  std::optional<Instant> stalled_since_;
  ScopeExit close_;
};

}  // namespace dorvik::host
