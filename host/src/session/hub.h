// What all sessions and the window share: who is approved, who may pair, and who is in control.
// Safe on any thread; no operation waits for another party.
//
// The screen and the input thread are private to the hub. The only way to them is a `Control`,
// which the hub gives only to an approved device.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/scope_exit.h"
#include "host/src/inject/input_item.h"
#include "host/src/net/admission_limits.h"
#include "host/src/pair_gate.h"
#include "host/src/session/displays.h"
#include "host/src/shared/devices.h"
#include "host/src/shared/lan.h"
#include "host/src/video/capture_job.h"
#include "host/src/window_event.h"
#include "proto/src/invite.h"

namespace dorvik::host {

/// What the host tells others about itself, and how it judges where they are.
struct HostProfile {
  std::string name;
  proto::HostInfo info;
  proto::DeviceId device_id{};
  transport::NodeId node_id;
  std::function<std::string()> ticket_text;
  std::function<shared::Locality(const std::optional<IpAddress>&)> is_remote_address;
  bool pairing_requests_enabled = true;
};

/// What is being protected.
struct Desktop {
  /// May wait on the X server: the hub asks it only from a thread of its own.
  std::function<std::vector<proto::DisplayInfo>()> list_displays;
  CaptureRunner capture_runner;
  InputSink input_sink;
};

/// What the pairing link is made of.
struct InviteInfo {
  std::string ticket;
  std::string name;
  std::string token;
  proto::DeviceId device_id{};
};

class HostHub;

/// A session's hold on the desktop. Dropping it lets go of every key that the viewer holds.
class Control {
 public:
  /// As last seen: a change of screen size shows from the next call on.
  std::vector<proto::DisplayInfo> list_displays() const;
  const CaptureRunner& capture_runner() const;

  /// These do nothing once control has been taken over or the device forgotten.
  void forward_input(InputItem item) const;
  void publish_status(bool paused) const;

  /// Gives the name of the device that has taken over.
  Receiver<std::string>& takeover_notice() { return takeover_notice_; }

 private:
  friend class HostHub;
  Control(std::shared_ptr<HostHub> hub, std::uint64_t control_id,
          Receiver<std::string> takeover_notice);

  std::shared_ptr<HostHub> hub_;
  std::uint64_t control_id_;
  Receiver<std::string> takeover_notice_;
  ScopeExit release_;
};

/// The one request by code that the gate has let through. Dropped without an outcome it is
/// withdrawn, so no way out of a session leaves the gate shut.
class GatePass {
 public:
  void end_pairing_prompt(PromptOutcome outcome, Instant now) &&;

 private:
  friend class HostHub;
  explicit GatePass(std::shared_ptr<HostHub> hub);

  std::shared_ptr<HostHub> hub_;
  ScopeExit withdraw_;
};

/// Owned through a `shared_ptr`.
class HostHub : public std::enable_shared_from_this<HostHub> {
 public:
  /// Keeps the approved keys of `limits` in step with `store`.
  HostHub(HostProfile profile, Desktop desktop, shared::ApprovedStore store,
          std::shared_ptr<AdmissionLimits> limits, Sender<WindowEvent> window);
  /// A device still being saved is not approved, and is left out of the file.
  ~HostHub();

  const HostProfile& profile() const { return profile_; }
  /// To be finished at the end of the run, after the hub.
  const shared::ApprovedFile& approved_file() const { return approved_file_; }

  /// Whether a peer at this direct address, if it has one, is on the local network.
  bool is_local(const std::optional<IpAddress>& address) const;

  bool is_device_approved(const transport::NodeId& node) const;
  /// Returns at once, and answers `saved` once the file has been written: a device that cannot be
  /// saved is not approved.
  void add_approved_device(const transport::NodeId& node, const std::string& name,
                           Reply<Result<>> saved);
  /// Takes control away at once, and wakes the sessions so that they close.
  void forget_all_devices();
  /// Notifies `wakeup` when the devices have been forgotten.
  void watch_devices(const Wakeup& wakeup);

  /// Replaces any open invite.
  Result<InviteInfo> open_pairing_invite(Instant now = Clock::now());
  void close_pairing_invite();
  bool is_invite_open(Instant now) const;
  proto::InviteCheck check_qr_secret(std::string_view secret, const transport::NodeId& node,
                                     Instant now);
  /// To be held while the user is asked about a device that came with the invite.
  ScopeExit begin_qr_confirmation();
  /// True while an invite is open or being confirmed, which goes before any request by code.
  bool qr_pairing_active(Instant now) const;

  Result<GatePass, PairingRefusal> pairing_attempt_allowed(const Requester& requester, Instant now);
  /// Without a window the prompt is dropped, which denies it.
  void show_prompt(PairingPrompt prompt) const { window_.send(std::move(prompt)); }

  /// Takes over from whoever is in control. Nothing for a device that is not approved.
  std::optional<Control> take_control(const transport::NodeId& node, const std::string& name);

 private:
  friend class Control;
  friend class GatePass;

  struct Controller {
    std::uint64_t control_id;
    std::string name;
    Reply<std::string> taken_over_by;
  };

  void release_control(std::uint64_t control_id);
  void end_approval(std::uint64_t number, const Result<>& saved);
  void save_without_refused(shared::ApprovedSnapshot snapshot) const;
  void record_prompt_outcome(PromptOutcome outcome, Instant now);

  // These expect the mutex to be held.
  bool in_store(const transport::NodeId& node) const;
  bool controls(std::uint64_t control_id) const;
  void push_approved_set();
  void drop_controller();
  void notify_window(HostStatus status) const { window_.send(std::move(status)); }

  const HostProfile profile_;
  const Desktop desktop_;
  const DisplayLister displays_;
  const std::shared_ptr<AdmissionLimits> limits_;
  const Sender<WindowEvent> window_;
  std::atomic<std::size_t> qr_confirmations_ = 0;
  /// Written outside the mutex.
  const shared::ApprovedFile approved_file_;

  /// Guards all that follows, and is taken before that of `limits_`.
  mutable std::mutex mutex_;
  shared::ApprovedStore store_;
  /// Those of `store_`, to be looked up without writing them out.
  std::set<transport::NodeId> approved_;
  Watchers devices_changed_;
  proto::PairingInvite invite_;
  PairGate gate_;
  std::optional<Controller> controller_;
  std::uint64_t next_control_id_ = 0;
};

}  // namespace dorvik::host
