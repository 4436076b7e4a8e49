// Every decision about one viewer, from its greeting to its end. It is handed each event with the
// time and never waits; accept_loop.cpp connects it to the network. For the network thread.
//
// session.cpp says what each stage accepts, pairing.cpp has the two roads by which a stranger is
// approved, and admitted.cpp what an approved viewer may do.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/src/session/hub.h"
#include "host/src/session/log.h"
#include "host/src/session/peer.h"
#include "host/src/session/stage.h"

namespace dorvik::host {

/// Whether a peer may speak at all: it is approved, or one of the pairing roads is open to it.
bool may_open_session(const HostHub& hub, const SessionPeer& peer, Instant now);

class ViewerSession {
 public:
  /// `wakeup` is notified whenever `look_around` may find something. `peer` outlives the session.
  ViewerSession(std::shared_ptr<HostHub> hub, SessionPeer& peer, Wakeup wakeup,
                Logger log = kSessionLog);

  /// Handles one message of the peer.
  void session_loop(const proto::Message& message, Instant now);
  /// The peer will say no more. Also while it is not heard: its prompt, if any, goes with it.
  void peer_left(const std::optional<NetError>& error, Instant now);
  /// Acts on all that does not come from the peer: the user's answer, a take-over, the forgetting
  /// of the devices, a failed stream, and the deadline. Call it before every message.
  void look_around(Instant now);

  /// False while the peer's messages should be left waiting.
  bool listening() const;
  /// When to look around at the latest.
  Instant deadline() const;
  bool ended() const { return std::holds_alternative<stage::Ended>(stage_); }
  /// True while an allowed device waits for the file that holds it.
  bool saving() const { return std::holds_alternative<stage::SavingDevice>(stage_); }

 private:
  /// The stage to go to, or `kStay`.
  using Next = std::optional<SessionStage>;
  static constexpr std::nullopt_t kStay = std::nullopt;

  // session.cpp
  void go(Next next);
  Next on_hello(const proto::Hello& hello);
  Next close_unpaired_sender(const proto::Message& message);
  bool send(const proto::Message& message);
  Next reply(const proto::Message& message);
  bool send_host_hello();

  // pairing.cpp
  Next on_invite_token(const stage::Unpaired& unpaired, const proto::Pair& pair, Instant now);
  Next watch(stage::ConfirmingInvite& confirming, Instant now);
  Next on_invite_token_again(const proto::Pair& pair, Instant now);
  Next on_pair_request(const stage::Unpaired& unpaired, const proto::PairRequest& request,
                       Instant now);
  Next on_pair_nonce(stage::PairRequestPending& pending, const proto::PairNonce& reveal,
                     Instant now);
  Next watch(stage::ConfirmingCode& confirming, Instant now);
  Next on_message(stage::ConfirmingCode& confirming, const proto::Message& message, Instant now);
  Next on_peer_left(stage::ConfirmingCode& confirming, Instant now);
  bool token_is_good(const proto::Pair& pair, Instant now);
  OpenPrompt ask_user(const std::string& name, std::optional<std::string> code, Instant now);
  Next approve(const std::string& name, bool on_request);
  Next watch(stage::SavingDevice& saving, Instant now);
  Next welcome(const std::string& name);

  // admitted.cpp
  Next after_hello(const std::string& name);
  Next on_message(stage::Admitted& admitted, const proto::Message& message, Instant now);
  void on_active_message(stage::Admitted& admitted, const proto::Message& message, Instant now);
  void pause(stage::Admitted& admitted, Instant now);
  void resume(stage::Admitted& admitted);
  void handle_select_display(stage::Admitted& admitted, std::uint32_t id);
  Next watch(stage::Admitted& admitted, Instant now);
  Next on_stream_end(stage::Admitted& admitted, const StreamEndNotice& notice);
  Next on_message(stage::Closing& closing, const proto::Message& message);
  Next close_if_forgotten_or_expired(Instant now);

  std::shared_ptr<HostHub> hub_;
  SessionPeer& peer_;
  Wakeup wakeup_;
  Logger log_;
  std::uint16_t version_ = proto::kProtocolVersion;
  SessionStage stage_;
};

}  // namespace dorvik::host
