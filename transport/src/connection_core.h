// The life of one connection from its first packet to its last: it joins the QUIC session to its
// router and to the clock. The endpoint owns it; `Connection` and `Stream` are handles on it.
#pragma once

#include <functional>
#include <memory>
#include <variant>

#include "transport/src/alarm.h"
#include "transport/src/quic_session.h"
#include "transport/src/router.h"
#include "transport/src/silence_watch.h"

namespace dorvik::transport {

/// What a dialling connection knows beyond its first session.
struct Dial {
  NodeId expected;
  /// A session for a new start over the dial's routes, when the one that answered failed or fell
  /// silent.
  std::function<Result<std::unique_ptr<QuicSession>>(Instant now)> fresh_session;
};

class ConnectionCore {
 public:
  /// `dial` is there when this end dials. `on_gone` is called when no packet will be sent or
  /// answered any more, never from inside another method, and may destroy this.
  ConnectionCore(const Executor& executor, std::unique_ptr<QuicSession> session, Router router,
                 std::optional<Dial> dial, std::function<void()> on_gone);

  void on_packet(const Route& from, ByteView packet);
  void on_probe(const Route& from, const SealedProbe& probe);
  void on_candidates_changed();

  Payload& payload() { return session_->payload(); }
  /// Says that the user has read or written, so that there may be something to send.
  void send_soon() { alarm_.ring_soon(); }

  /// The proved peer. It stays known after the connection's end.
  const std::optional<NodeId>& peer() const { return peer_; }
  std::optional<SelectedPath> selected_path() const;
  std::optional<Silence> take_longest_silence();
  std::optional<Silence> last_ended_silence() const;
  std::optional<Instant> unanswered_since() const { return silence_.unanswered_since(); }
  std::optional<std::uint64_t> peer_close_code() const { return peer_close_code_; }
  /// Whether another node than the dialled one has answered on some route.
  bool met_another_node() const { return met_another_node_; }

  void close(std::uint64_t code, std::string_view reason);
  /// Sends what can leave at once, and then the close.
  void abort();

 private:
  struct Running {};
  /// Closed for its user, but still delivering what was written.
  struct Flushing {
    std::uint64_t code;
    std::string reason;
    Instant deadline;
  };
  /// Repeats the close to a peer that goes on sending, as one does that has missed it.
  struct Closing {
    Bytes packet;
    Instant deadline;
    std::uint32_t packets_heard = 0;
  };
  struct Gone {};

  bool speaks_quic() const;
  /// Tells the router of a silence or a quiet that has just begun.
  void watch_silence(Instant now);
  void on_heard(Instant now);
  void tell_of_losses();
  void resume_when_safe(Instant now);
  void on_route_news(PathSelector::Change change, Instant now);
  void on_alarm();
  void transmit(Instant now);
  /// Reads a packet that came over `from`, and tells the router what it showed of that route.
  Result<bool, Breakdown> read_over(const Route& from, ByteView packet, Instant now);
  bool pass_over_another_node(Instant now);
  /// Goes on over the dial's other routes when the failure over `route` is that route's alone;
  /// otherwise the connection breaks down.
  void fail_over(const Route& route, Breakdown breakdown, Instant now);
  /// Whose a failure over `route` is. It is that route's alone, and the dial goes on over its other
  /// routes, while the dialled node has not proved itself with its key, since until then whoever
  /// answered over the route may be somebody else; and while the user waits and another route is
  /// left. Otherwise it is the whole dial's.
  bool blames_route_alone(const Route& route) const;
  /// A session to start the dial afresh with; nothing when none can be made.
  std::unique_ptr<QuicSession> fresh_session(Instant now);
  /// Gives up `route` for `why`, tells it `farewell`, and goes on with `fresh`.
  void rule_out(const Route& route, const Error& why, std::unique_ptr<QuicSession> fresh,
                ByteView farewell, Instant now);
  /// Starts afresh over every route, since the one that answered has fallen silent.
  void widen(Instant now);
  void start_afresh(std::unique_ptr<QuicSession> fresh, Instant now);
  /// Ends a dial that has ruled routes out when none of the others has answered in time.
  void end_unanswered_dial(Instant now);
  void establish(Instant now);
  void break_down(Breakdown breakdown, Instant now);
  void say_farewell(Bytes packet, Instant now);
  Instant next_due() const;

  std::unique_ptr<QuicSession> session_;
  Router router_;
  std::optional<Dial> dial_;
  std::function<void()> on_gone_;
  Alarm alarm_;
  std::variant<Running, Flushing, Closing, Gone> stage_;
  std::optional<NodeId> peer_;
  std::optional<std::uint64_t> peer_close_code_;
  bool met_another_node_ = false;
  /// Why the dial gave routes up: a failure that may be the dialled node's own, or else that
  /// another node answered.
  std::optional<Error> ruled_out_;
  /// When a dial that has ruled routes out ends with why, unless one of the others answers first.
  Instant answer_due_ = kNever;
  SilenceWatch silence_;
};

class EndpointCore;

/// The user's share in a connection, which is closed with code 0 when this goes.
class ConnectionHold {
 public:
  ConnectionHold(std::shared_ptr<EndpointCore> endpoint, std::shared_ptr<ConnectionCore> core)
      : endpoint_(std::move(endpoint)), core_(std::move(core)) {}
  ConnectionHold(const ConnectionHold&) = delete;
  ~ConnectionHold() { core_->close(0, ""); }

  ConnectionCore& core() const { return *core_; }
  Payload& payload() const { return core_->payload(); }

 private:
  std::shared_ptr<EndpointCore> endpoint_;
  std::shared_ptr<ConnectionCore> core_;
};

}  // namespace dorvik::transport
