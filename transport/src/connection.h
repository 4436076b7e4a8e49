// An established QUIC connection and its streams. For the thread of the endpoint's runtime only.
//
// The `try_` operations never wait: `watch` says when to try again. Once the connection has ended
// every operation fails with the reason; but unless it was closed here, whatever arrived before the
// end is handed out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "base/src/address.h"
#include "base/src/async.h"
#include "base/src/bytes.h"
#include "base/src/result.h"
#include "base/src/url.h"
#include "transport/src/identity.h"
#include "transport/src/silence.h"

namespace dorvik::transport {

class ConnectionHold;
struct StreamBuffers;

/// The `Error::kind` of a wait whose deadline came first.
inline constexpr std::errc kDeadlinePassed = std::errc::timed_out;
/// The `Error::kind` of a datagram above `max_datagram_size`.
inline constexpr std::errc kDatagramTooLarge = std::errc::message_size;

/// Counts the datagrams that a connection has taken, from 0.
using DatagramNumber = std::uint64_t;

/// How many datagrams ngtcp2 took for lost, and how many of those arrived after all.
struct DatagramLosses {
  std::uint64_t declared = 0;
  std::uint64_t spurious = 0;
};

/// What one read gives: some bytes, or the stream's end, or neither when nothing has arrived yet.
struct StreamChunk {
  Bytes bytes;
  bool finished = false;
};

/// A bidirectional stream. Copies are the same stream, so one task may read while another writes;
/// each keeps the connection open like a `Connection` does.
class Stream {
 public:
  Stream(std::shared_ptr<ConnectionHold> connection, std::shared_ptr<StreamBuffers> buffers);

  /// At most `limit` bytes. The peer may send more only as bytes are read.
  Result<StreamChunk> try_read(std::size_t limit) const;
  /// Waits for bytes or the stream's end.
  Task<Result<StreamChunk>> read(std::size_t limit, Instant deadline = kNever) const;

  /// How many of the bytes were taken: fewer, or none, while the peer is not reading.
  Result<std::size_t> try_write(ByteView bytes) const;
  /// Waits until every byte is taken. `bytes` must stay valid meanwhile.
  Task<Result<>> write_all(ByteView bytes, Instant deadline = kNever) const;

  /// Ends our direction after what has been written.
  void finish() const;

  /// Notifies `wakeup` when there is more to read or room to write, and at the connection's end.
  void watch(const Wakeup& wakeup) const;

 private:
  std::shared_ptr<ConnectionHold> connection_;
  std::shared_ptr<StreamBuffers> buffers_;
};

/// The way that packets take to the peer now.
struct SelectedPath {
  /// The peer's own address, on which it has proved itself, or the relay in between.
  /// An IPv4 address is never given in its IPv6-mapped form.
  std::variant<SocketAddress, Url> remote;
  /// The smoothed round-trip time.
  Duration rtt{};
};

/// Copies are the same connection. It is closed with code 0 when the last copy and the last of its
/// streams are gone.
class Connection {
 public:
  explicit Connection(std::shared_ptr<ConnectionHold> connection);

  /// The node that the handshake proved.
  const NodeId& peer() const;

  /// Nothing once the connection has ended.
  std::optional<SelectedPath> selected_path() const;
  /// The longest silence since the last call, up to now if it goes on (a later call then gives it
  /// again, longer); nothing when the peer has not been awaited since. Each packet from the peer
  /// ends one, so a healthy link has only short ones.
  std::optional<Silence> take_longest_silence() const;
  /// The last silence to have ended, and as soon as the peer is known to reach us again: by its
  /// own probe, often a round trip before a packet answers ours. What left in it was lost. Every
  /// caller sees it until the next, which begins later; `watch_losses` tells of each.
  std::optional<Silence> last_ended_silence() const;
  /// Since when the peer has said nothing while packets of ours await its acknowledgement; nothing
  /// while none do, and once the silence has ended by a probe. Each packet from the peer starts it
  /// afresh.
  std::optional<Instant> unanswered_since() const;

  /// Fails when the peer allows no more streams. The peer learns of it with its first bytes.
  Result<Stream> open_stream() const;
  /// The next stream that the peer has opened.
  Result<std::optional<Stream>> try_accept_stream() const;
  Task<Result<Stream>> accept_stream(Instant deadline = kNever) const;

  /// Nothing when the peer takes no datagrams.
  std::optional<std::size_t> max_datagram_size() const;
  /// The free bytes of the datagram send buffer.
  std::size_t datagram_send_space() const;
  /// Waits until the send buffer has `bytes` free, or the connection has ended.
  Task<> wait_for_datagram_space(std::size_t bytes) const;
  /// Queues a datagram, which leaves in one batch with the others when this task next waits.
  /// Fails with `kDatagramTooLarge`, and also when the send buffer has no room for it.
  /// Only the accepting side is fit to stream them: a dialler's can stall after heavy loss.
  Result<DatagramNumber> send_datagram(Bytes datagram) const;
  /// Like `send_datagram`, but ahead of every datagram that waits, except others sent like this.
  /// It fails rather than leave no room for the largest datagram after it. One that has not left
  /// by `expires` is dropped, and given by `take_lost_datagram`.
  Result<DatagramNumber> send_datagram_first(Bytes datagram, Instant expires = kNever) const;
  /// Drops those sent first that wait still, as though they had expired.
  void drop_datagrams_first() const;
  /// The bytes of the datagrams that wait to leave: all of them, and those sent first.
  std::size_t datagrams_waiting() const;
  std::size_t datagrams_first_waiting() const;
  /// Waits until fewer than `bytes` wait to leave, or the connection has ended.
  Task<> wait_for_datagrams_below(std::size_t bytes) const;
  /// Whether the peer has acknowledged it. Only the newest 8,192 are remembered.
  bool datagram_arrived(DatagramNumber number) const;
  /// The next datagram whose packet was declared lost, from acknowledgements of later packets or
  /// from the probe timer. Each is given once; one that the peer acknowledged meanwhile is not.
  std::optional<DatagramNumber> take_lost_datagram() const;
  /// Since the connection was set up.
  DatagramLosses datagram_losses() const;
  /// Notifies `wakeup` of a lost datagram and of the connection's end only.
  void watch_losses(const Wakeup& wakeup) const;

  /// The oldest datagram not yet taken. A full receive buffer drops its oldest.
  Result<std::optional<Bytes>> try_receive_datagram() const;
  Task<Result<Bytes>> receive_datagram(Instant deadline = kNever) const;

  /// Ends the connection at once for its users. What its streams have taken is still delivered
  /// ahead of the close, for up to a second. Only the first close counts.
  void close(std::uint64_t code, std::string_view reason = "") const;

  /// Why the connection has ended; nothing while it is open.
  std::optional<Error> ended() const;
  /// The application code, if it was the peer that closed the connection with one.
  std::optional<std::uint64_t> peer_close_code() const;

  /// Notifies `wakeup` of a received datagram, of room in the send buffer, of a new stream, of a
  /// change of path and of the connection's end.
  void watch(const Wakeup& wakeup) const;

 private:
  std::shared_ptr<ConnectionHold> connection_;
};

/// The `Error::kind` of a dial that only other nodes than the dialled one answered. Each of their
/// connections has been closed with code 0.
inline constexpr std::errc kWrongPeer = std::errc::identifier_removed;

/// A handshake in progress, which is abandoned when this is dropped.
class Connecting {
 public:
  explicit Connecting(std::shared_ptr<ConnectionHold> connection);
  Connecting(Connecting&&) noexcept = default;
  Connecting& operator=(Connecting&&) noexcept = default;

  /// Nothing while the handshake goes on. After it has given the connection this object is spent.
  Result<std::optional<Connection>> try_finish();
  Task<Result<Connection>> finish(Instant deadline = kNever);

  /// Whether another node than the dialled one has answered at one of the addresses. That route
  /// is given up and the handshake goes on over the others; it fails with `kWrongPeer` once none
  /// is left, or none of the others answers in time, unless an address refused it meanwhile.
  bool met_another_node() const;

  /// Notifies `wakeup` when the handshake is over, either way.
  void watch(const Wakeup& wakeup) const;

 private:
  std::shared_ptr<ConnectionHold> connection_;
};

}  // namespace dorvik::transport
