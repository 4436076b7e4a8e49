// The viewer's side of the protocol, without sockets, clocks or random numbers. Each step takes one
// thing that happened, and queues messages for the host and events for the app. It belongs to one
// session's task.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/result.h"
#include "transport/src/identity.h"
#include "viewer/src/session/host_clock.h"
#include "viewer/src/session/reassembler.h"
#include "viewer/src/session/types.h"

namespace dorvik::viewer {

/// One moment on both clocks.
struct ClockReading {
  std::uint64_t unix_micros = 0;
  Instant instant;
};

/// A failure ends the session, and what is still queued is not to be delivered.
using StepResult = Result<void, SessionError>;

class SessionState {
 public:
  /// Queues the Hello.
  SessionState(const transport::NodeId& host, std::string device_name,
               const proto::DeviceId& device_id, Instant now);

  /// Pairs by invite. At most one of these two is called, before any other step.
  void present_invite(std::string secret);
  /// Pairs by code. `nonce` must be random.
  void start_pairing(const transport::NodeId& viewer, const proto::Nonce& nonce);

  StepResult handle_host_message(proto::Message message, ClockReading now);
  void handle_datagram(Bytes datagram, ClockReading now);
  /// Does what was left for later: giving up a frame that a later one has waited for too long, or
  /// asking again for a keyframe. Due at `next_deadline`, if any.
  void handle_deadline(ClockReading now);
  std::optional<Instant> next_deadline() const;
  StepResult handle_session_command(SessionCommand command, ClockReading now);
  /// Once a second.
  StepResult session_tick(ClockReading now);

  std::vector<proto::Message> take_outgoing() { return std::exchange(outgoing_, {}); }
  std::vector<SessionEvent> take_events() { return std::exchange(events_, {}); }

  /// Whether the host has sent a display list, which it only does for a viewer it trusts.
  bool let_in() const { return let_in_; }

 private:
  struct Settled {};
  struct AwaitingHostNonce {
    transport::NodeId viewer;
    proto::Nonce viewer_nonce;
  };
  /// The code is on the screen, and until the user confirms it the host may be anybody.
  struct Holding {
    std::vector<proto::Message> held;
    std::size_t held_bytes = 0;

    StepResult hold(proto::Message message);
  };

  StepResult exchange_nonces(AwaitingHostNonce ours, const proto::Message& message);
  StepResult release_held_messages(ClockReading now);

  StepResult act_on(proto::Message message, ClockReading now);
  StepResult on_hello(const proto::Hello& hello);
  StepResult on_paired(const proto::Paired& paired);
  void on_display_list(proto::DisplayList list, ClockReading now);
  void on_pong(const proto::Pong& pong, ClockReading now);
  void on_host_info(proto::HostInfo info);
  void on_video_frame(proto::VideoFrame frame, Instant now);

  /// A time in which nothing came from the host, which a message or a datagram ends.
  struct Silence {
    Instant began;
    Instant ended;
  };

  void take_whole(std::vector<WholeMessage> messages, Instant now);
  Silence hear(Instant now);
  bool request_lost_in(const Silence& silence) const;
  bool frame_given_up_in(const Silence& silence, ByteView datagram) const;
  Duration round_trip() const;
  Duration grace() const;

  void send_ping(ClockReading now);
  bool lists_display(std::uint32_t id) const;
  void select_display(std::uint32_t id, Instant now);
  void note_lost_frames(std::uint64_t count, std::optional<std::uint32_t> newest_lost, Instant now);
  void want_keyframe(Instant now);
  void ask_for_keyframe(Instant now);

  transport::NodeId host_;
  std::vector<proto::Message> outgoing_;
  std::vector<SessionEvent> events_;

  std::variant<Settled, AwaitingHostNonce, Holding> pairing_;
  bool expect_paired_ = false;
  bool host_has_spoken_ = false;
  bool let_in_ = false;
  std::optional<std::string> host_name_;

  std::uint64_t pings_sent_ = 0;
  HostClock host_clock_;
  Instant last_received_;
  /// When the host will have paid for all that it has had the app show.
  Instant in_debt_until_;

  std::vector<proto::DisplayInfo> displays_;
  std::optional<std::uint32_t> chosen_display_;
  FragmentReassembler reassembler_;
  bool fragment_since_tick_ = false;
  /// While set, other frames are dropped: they would build on a picture that we do not have.
  bool keyframe_wanted_ = true;
  std::optional<Instant> last_keyframe_request_;
  /// The newest message seen when the request went out. The keyframe that answers it comes later.
  std::optional<std::uint32_t> asked_after_;
  /// A request that had to keep its distance from the last.
  std::optional<Instant> ask_due_;
  std::optional<Instant> last_keyframe_received_;
};

}  // namespace dorvik::viewer
