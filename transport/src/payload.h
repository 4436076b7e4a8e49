// What a connection carries for its user, streams and datagrams, between the user's calls on one
// side and ngtcp2's on the other.
#pragma once

#include <map>
#include <memory>

#include <ngtcp2/ngtcp2.h>

#include "transport/src/buffers.h"
#include "transport/src/connection.h"
#include "transport/src/options.h"
#include "transport/src/receipts.h"

namespace dorvik::transport {

class Payload {
 public:
  using StreamPointer = std::shared_ptr<StreamBuffers>;

  explicit Payload(const TransportSettings& settings);

  /// Must come before any other call.
  void attach(ngtcp2_conn* connection) { connection_ = connection; }

  Result<StreamPointer> open_stream();
  /// Null when there is none yet.
  Result<StreamPointer> accept_stream();
  Result<StreamChunk> read(StreamBuffers& stream, std::size_t limit);
  Result<std::size_t> write(StreamBuffers& stream, ByteView bytes);
  void finish(StreamBuffers& stream);

  std::optional<std::size_t> max_datagram_size() const;
  std::size_t datagram_send_space() const { return outgoing_datagrams_.space(); }
  const OutgoingDatagrams& outgoing_datagrams() const { return outgoing_datagrams_; }
  /// An urgent one goes ahead of the others, and is taken for lost if it has not left by
  /// `expires`.
  Result<DatagramNumber> send_datagram(Bytes datagram, bool urgent = false,
                                       Instant expires = kNever);
  /// Drops the urgent datagrams that have expired by then, which are then taken for lost. Before
  /// each batch of packets.
  void drop_urgent_datagrams(Instant expired_by);
  DatagramReceipts& receipts() { return receipts_; }
  Result<std::optional<Bytes>> receive_datagram();

  /// Whether every datagram has left and every stream byte is acknowledged.
  bool delivered() const;

  /// From now on the user's calls fail with `reason`, once they have taken what has arrived.
  void end(Error reason);
  const std::optional<Error>& ended() const { return ended_; }
  void discard_received();

  /// Those who watch the connection as a whole.
  Watchers& watchers() { return watchers_; }
  Watchers& loss_watchers() { return loss_watchers_; }

  /// Has ngtcp2 write its next packet, with stream bytes or else a datagram if any are waiting.
  /// Gives its size, 0 when nothing can be sent now, or ngtcp2's error.
  ngtcp2_ssize write_packet(std::span<std::uint8_t> packet, bool last_of_batch, ngtcp2_tstamp now);

  void on_stream_opened(std::int64_t id);
  void on_stream_bytes(std::int64_t id, ByteView bytes, bool finished);
  void on_stream_acknowledged(std::int64_t id, std::size_t count);
  void on_stream_reset(std::int64_t id, std::uint64_t code);
  void on_stream_closed(std::int64_t id);
  void on_datagram(ByteView datagram);
  void on_datagram_lost(DatagramNumber number);

 private:
  StreamPointer add_stream(std::int64_t id);
  StreamBuffers* find_stream(std::int64_t id) const;
  bool can_send(const StreamBuffers& stream) const;
  ngtcp2_ssize write_stream(StreamBuffers& stream, std::span<std::uint8_t> packet,
                            ngtcp2_tstamp now);
  ngtcp2_ssize write_datagram(std::span<std::uint8_t> packet, bool last_of_batch,
                              ngtcp2_tstamp now);

  ngtcp2_conn* connection_ = nullptr;
  /// The streams that ngtcp2 has not closed.
  std::map<std::int64_t, StreamPointer> streams_;
  std::deque<StreamPointer> unaccepted_;
  DatagramQueue incoming_datagrams_;
  OutgoingDatagrams outgoing_datagrams_;
  DatagramReceipts receipts_;
  bool token_queued_ = false;
  std::optional<Error> ended_;
  Watchers watchers_;
  Watchers loss_watchers_;
};

}  // namespace dorvik::transport
