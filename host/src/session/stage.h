// Where a session stands. A stage owns all that it may use, so leaving it gives everything back.
//
//   AwaitingHello       Hello, approved       ->  Admitted
//                       Hello, not approved   ->  Unpaired
//   Unpaired            Pair with the token   ->  ConfirmingInvite
//                       PairRequest           ->  PairRequestPending
//   PairRequestPending  the committed nonce   ->  ConfirmingCode
//   ConfirmingInvite    the user's Allow      ->  SavingDevice
//   ConfirmingCode      the user's Allow      ->  SavingDevice
//   SavingDevice        the device is saved   ->  Admitted
//   Admitted            a take-over           ->  Closing
//
// Every stage can go to `Ended`. Only `Admitted` holds a `Control`, and there is no other way to
// the screen or the input thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "host/src/session/hub.h"
#include "host/src/session/pair_request.h"
#include "host/src/video/stream.h"

namespace dorvik::host {

/// A question that the window is showing. Dropping it takes the question back.
struct OpenPrompt {
  Receiver<PairingDecision> answer;
  Instant deadline;
};

namespace stage {

struct AwaitingHello {};

struct Unpaired {
  /// Sanitized, here and in the stages that follow.
  std::string name;
};

/// The device had the invite's token, and the user is being asked.
struct ConfirmingInvite {
  std::string name;
  ScopeExit qr_confirmation;
  OpenPrompt prompt;
};

/// The device has committed to a nonce and been sent the host's.
struct PairRequestPending {
  std::string name;
  GatePass pass;
  PairRequestState request;
};

/// The user is comparing the codes.
struct ConfirmingCode {
  std::string name;
  GatePass pass;
  OpenPrompt prompt;
};

/// The user has allowed the device, which is approved once the file holding it is written.
struct SavingDevice {
  std::string name;
  /// By code rather than with the invite.
  bool on_request;
  Receiver<Result<>> saved;
};

struct Active {
  std::optional<VideoStream> stream;
};

struct Paused {
  Instant deadline;
};

struct Admitted {
  Control control;
  /// The one the viewer last selected.
  std::optional<std::uint32_t> display;
  std::variant<Active, Paused> view;
};

/// Another viewer has taken over; this one is given a moment to read that.
struct Closing {
  Instant deadline;
};

struct Ended {};

}  // namespace stage

using SessionStage =
    std::variant<stage::AwaitingHello, stage::Unpaired, stage::ConfirmingInvite,
                 stage::PairRequestPending, stage::ConfirmingCode, stage::SavingDevice,
                 stage::Admitted, stage::Closing, stage::Ended>;

}  // namespace dorvik::host
