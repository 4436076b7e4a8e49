// What a connection holds for its user and for its peer: stream bytes and datagrams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "base/src/bytes.h"
#include "base/src/clock.h"
#include "base/src/result.h"
#include "base/src/wakeup.h"
#include "transport/src/connection.h"

namespace dorvik::transport {

/// The bytes written to a stream. Each stays where it is until the peer has acknowledged it,
/// because ngtcp2 sends it again from there.
class SendBuffer {
 public:
  /// Takes as many bytes as there is room for.
  std::size_t write(ByteView bytes);

  bool has_unsent() const { return sent_ < size_; }
  bool empty() const { return size_ == 0; }

  /// The first bytes not sent yet, in as many pieces as fit.
  std::span<ByteView> unsent(std::span<ByteView> pieces) const;
  void mark_sent(std::size_t count) { sent_ += count; }
  void acknowledge(std::size_t count);

 private:
  /// Enough to keep a fast path busy; a peer that does not read stops the writer after this much.
  static constexpr std::size_t kCapacity = 256 << 10;

  std::deque<Bytes> chunks_;
  /// These count from the start of the first chunk.
  std::size_t acknowledged_ = 0;
  std::size_t sent_ = 0;
  std::size_t size_ = 0;
};

struct StreamBuffers {
  enum class Writing { Open, Finishing, Finished, Stopped };

  std::int64_t id = 0;
  /// Flow control bounds it.
  std::deque<std::uint8_t> received;
  /// How the peer's direction ended: finished, or reset.
  std::optional<Result<>> received_end;
  SendBuffer outgoing;
  Writing writing = Writing::Open;
  Watchers watchers;
};

/// What a datagram costs in a queue of `Entry`: its bytes, its place in the queue and the
/// allocator's share of its block, which is at most 32 bytes for a small one. Counting it bounds
/// the memory that tiny or empty datagrams can take, and not only their bytes.
template <typename Entry>
constexpr std::size_t kQueuedOverhead = sizeof(Entry) + 32;

template <typename Entry>
std::size_t queued_cost(const Bytes& datagram) {
  return datagram.size() + kQueuedOverhead<Entry>;
}

/// The size of the largest datagram that still fits.
template <typename Entry>
std::size_t space_left(std::size_t capacity, std::size_t used) {
  return std::max(capacity - used, kQueuedOverhead<Entry>) - kQueuedOverhead<Entry>;
}

class DatagramQueue {
 public:
  explicit DatagramQueue(std::size_t capacity) : capacity_(capacity) {}

  std::size_t count() const { return datagrams_.size(); }
  /// The size of the largest datagram that fits now.
  std::size_t space() const { return space_left<Bytes>(capacity_, used_); }
  const Bytes& front() const { return datagrams_.front(); }

  /// Drops the oldest datagrams to make room.
  void push(Bytes datagram);
  std::optional<Bytes> pop();
  void clear();

 private:
  static std::size_t cost(const Bytes& datagram) { return queued_cost<Bytes>(datagram); }

  std::size_t capacity_;
  std::size_t used_ = 0;
  std::deque<Bytes> datagrams_;
};

/// The datagrams that wait to leave, each with its number. Those sent again go ahead of the rest.
class OutgoingDatagrams {
 public:
  struct Entry {
    Bytes bytes;
    DatagramNumber number = 0;
    /// An urgent one that has not left by then is dropped.
    Instant expires = kNever;
  };

  explicit OutgoingDatagrams(std::size_t capacity) : capacity_(capacity) {}

  std::size_t count() const { return entries_.size(); }
  /// The size of the largest datagram that fits now.
  std::size_t space() const { return space_left<Entry>(capacity_, used_); }
  /// The bytes of all those that wait, and of the urgent ones among them.
  std::size_t waiting() const { return bytes_; }
  std::size_t urgent_waiting() const { return urgent_bytes_; }
  const Entry& front() const { return entries_.front(); }

  /// The caller makes sure that there is room. An urgent one leaves after the urgent ones that
  /// wait already, and before all others.
  void push(Entry entry, bool urgent);
  void pop();
  /// Drops the urgent ones that have expired by `now`, wherever they wait, and gives their numbers.
  std::vector<DatagramNumber> drop_expired(Instant now);

 private:
  static std::size_t cost(const Bytes& datagram) { return queued_cost<Entry>(datagram); }

  std::size_t capacity_;
  std::size_t used_ = 0;
  std::size_t bytes_ = 0;
  std::size_t urgent_ = 0;
  std::size_t urgent_bytes_ = 0;
  std::deque<Entry> entries_;
};

}  // namespace dorvik::transport
