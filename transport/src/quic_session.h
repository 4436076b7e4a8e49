// One ngtcp2 connection: packets in, packets out, and the time handed to it. It does no I/O and
// sees only stand-in addresses, since the route is chosen beneath it.
#pragma once

#include <memory>

#include "transport/src/attempt.h"
#include "transport/src/connection_id.h"
#include "transport/src/payload.h"
#include "transport/src/received_packets.h"
#include "transport/src/timestamp.h"
#include "transport/src/tls.h"

namespace dorvik::transport {

struct SessionSetup {
  const Credentials& credentials;
  const TransportSettings& settings;
  std::string_view alpn;
  ConnectionKey key;
};

/// Why a session cannot go on.
struct Breakdown {
  Error reason;
  /// The application's code, if the peer closed with one.
  std::optional<std::uint64_t> peer_code;
  /// The packet that tells the peer; empty when none is due.
  Bytes farewell;
};

/// The packets of one turn. ngtcp2 allows at most 64 KiB at a time.
struct PacketBatch {
  static constexpr std::size_t kCapacity = (64 << 10) / kPacketSize;

  std::array<ByteArray<kPacketSize>, kCapacity> storage;
  std::array<ByteView, kCapacity> packets;
};

class QuicSession {
 public:
  static Result<std::unique_ptr<QuicSession>> dial(const SessionSetup& setup, Instant now);
  static Result<std::unique_ptr<QuicSession>> accept(const SessionSetup& setup,
                                                     const Attempt& attempt, Instant now);
  explicit QuicSession(const SessionSetup& setup);

  /// True when the packet was news from the peer; false when ngtcp2 discarded it, forged, damaged
  /// or a copy of one read before.
  Result<bool, Breakdown> read(ByteView packet, Instant now);
  /// Runs the timers that are due, and gives what may be sent now.
  Result<Packets, Breakdown> write(PacketBatch& batch, Instant now);
  /// When `write` is next needed, even if nothing else happens.
  Instant expiry() const;
  /// The packet that closes the connection. Neither `read` nor `write` may follow.
  Bytes close(std::uint64_t code, std::string_view reason, Instant now);

  /// Whether both sides have accepted each other.
  bool confirmed() const { return confirmed_; }
  /// Whether the peer's signature and Finished have been checked: only then has it proved its key.
  bool handshake_completed() const;
  Side side() const;
  /// The id that our packets are addressed to. A dialler's changes with the first true answer.
  ByteView destination_id() const;
  Duration round_trip_time() const;
  /// Whether packets that the peer must acknowledge are in flight.
  bool awaits_acknowledgement() const;
  Duration probe_timeout() const;

  /// Says that packets get through again after a silence, in which the loss timer has doubled at
  /// each probe: ngtcp2 probes now rather than when that timer says, and so learns at once what
  /// was lost. False while that must wait, until `resume_due()`: a round trip measured across the
  /// skip of its clock would count the skip, so nothing sent lately may still be acknowledged.
  /// Each skip brings the idle time-out nearer, so callers resume once in each silence.
  bool resume(Instant now);
  Instant resume_due() const;
  /// Says that the route is another now: what was learnt of the old one's capacity is forgotten.
  void change_route() { ++route_number_; }

  const TlsSession& tls() const { return tls_; }
  Payload& payload() { return payload_; }

 private:
  struct Callbacks;

  /// The time as ngtcp2 is shown it. ngtcp2 has no call that fires its loss timer early, and its
  /// clock may only go forward, so `resume` moves this clock ahead of ours for good.
  class LibraryClock {
   public:
    ngtcp2_tstamp stamp(Instant now) const { return timestamp(now + skipped_); }
    Instant instant(ngtcp2_tstamp stamp) const {
      return Instant(std::chrono::nanoseconds(stamp)) - skipped_;
    }
    void skip(Duration span) { skipped_ += span; }

   private:
    Duration skipped_{};
  };

  Result<> start(int status, ngtcp2_conn* made, const SessionSetup& setup);
  ngtcp2_tstamp stamp(Instant now) const { return clock_.stamp(now); }
  ngtcp2_conn_stat statistics() const;
  Breakdown break_down(int error, Instant now);
  Breakdown closed_by_peer();
  Bytes close_packet(const ngtcp2_connection_close_error& error, Instant now);

  ConnectionKey key_;
  Duration idle_timeout_;
  Payload payload_;
  TlsSession tls_;
  Handle<ngtcp2_conn, ngtcp2_conn_del> connection_;
  bool confirmed_ = false;
  std::uint32_t route_number_ = 0;
  LibraryClock clock_;
  ReceivedPackets received_;
  /// Whether the packet being read held one that ngtcp2 takes in.
  bool heard_ = false;
};

}  // namespace dorvik::transport
