#include "host/src/session/hub.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/src/crypto.h"
#include "host/src/session/log.h"

namespace dorvik::host {

Control::Control(std::shared_ptr<HostHub> hub, std::uint64_t control_id,
                 Receiver<std::string> takeover_notice)
    : hub_(std::move(hub)),
      control_id_(control_id),
      takeover_notice_(std::move(takeover_notice)),
      release_([hub = hub_, control_id] { hub->release_control(control_id); }) {}

std::vector<proto::DisplayInfo> Control::list_displays() const { return hub_->displays_.latest(); }

const CaptureRunner& Control::capture_runner() const { return hub_->desktop_.capture_runner; }

void Control::forward_input(InputItem item) const {
  // Under the lock, so that no key can go down behind the release that ends this control.
  const std::lock_guard lock(hub_->mutex_);
  if (hub_->controls(control_id_)) hub_->desktop_.input_sink(std::move(item));
}

void Control::publish_status(bool paused) const {
  const std::lock_guard lock(hub_->mutex_);
  if (!hub_->controls(control_id_)) return;
  hub_->notify_window(
      {paused ? HostStatus::Paused : HostStatus::Connected, hub_->controller_->name});
}

GatePass::GatePass(std::shared_ptr<HostHub> hub)
    : hub_(std::move(hub)), withdraw_([hub = hub_] {
        hub->record_prompt_outcome(PromptOutcome::Withdrawn, Clock::now());
      }) {}

void GatePass::end_pairing_prompt(PromptOutcome outcome, Instant now) && {
  withdraw_.dismiss();
  hub_->record_prompt_outcome(outcome, now);
}

HostHub::HostHub(HostProfile profile, Desktop desktop, shared::ApprovedStore store,
                 std::shared_ptr<AdmissionLimits> limits, Sender<WindowEvent> window)
    : profile_(std::move(profile)),
      desktop_(std::move(desktop)),
      displays_(desktop_.list_displays),
      limits_(std::move(limits)),
      window_(std::move(window)),
      approved_file_(store.file()),
      store_(std::move(store)) {
  push_approved_set();
}

HostHub::~HostHub() {
  if (auto dropped = store_.forget_approvals()) save_without_refused(std::move(*dropped));
}

bool HostHub::is_local(const std::optional<IpAddress>& address) const {
  return profile_.is_remote_address(address) == shared::Locality::Local;
}

bool HostHub::is_device_approved(const transport::NodeId& node) const {
  const std::lock_guard lock(mutex_);
  return in_store(node);
}

void HostHub::add_approved_device(const transport::NodeId& node, const std::string& name,
                                  Reply<Result<>> saved) {
  shared::ApprovedSnapshot snapshot;
  {
    const std::lock_guard lock(mutex_);
    snapshot = store_.begin_approval(to_text(node), name);
  }
  const std::uint64_t number = snapshot.number;
  // On the file's own thread: the sessions' thread serves every viewer, and the input takes the
  // lock.
  approved_file_.save_then(
      std::move(snapshot),
      [hub = weak_from_this(), number, saved = std::move(saved)](const Result<>& written) mutable {
        if (const auto alive = hub.lock()) alive->end_approval(number, written);
        saved.send(written);
      });
}

void HostHub::end_approval(std::uint64_t number, const Result<>& saved) {
  std::optional<shared::ApprovedSnapshot> refused;
  {
    const std::lock_guard lock(mutex_);
    refused = store_.end_approval(number, saved.has_value());
    if (saved) push_approved_set();
  }
  // A later change may have written the device that could not be saved, which must not come back
  // with the next start.
  if (refused) save_without_refused(std::move(*refused));
}

void HostHub::save_without_refused(shared::ApprovedSnapshot snapshot) const {
  approved_file_.save_later(std::move(snapshot), [](const Error& error) {
    kSessionLog.error("saving approved devices failed: {}", error);
  });
}

void HostHub::forget_all_devices() {
  std::optional<shared::ApprovedSnapshot> forgotten;
  std::size_t count = 0;
  {
    const std::lock_guard lock(mutex_);
    // A device allowed a moment ago is forgotten too, though its file is still being written.
    forgotten = store_.forget_approvals();
    for (; !store_.devices().empty(); ++count) {
      forgotten = store_.forget_approved_device(store_.devices().front().node_id);
    }
    push_approved_set();
    if (controller_) drop_controller();
    devices_changed_.notify();
  }
  // Outside the lock, which every input item takes.
  if (forgotten) {
    const auto saved = approved_file_.save(*forgotten);
    if (!saved) kSessionLog.error("saving a forgotten device failed: {}", saved.error());
  }
  kSessionLog.info("forgot every device", field("count", count));
}

void HostHub::watch_devices(const Wakeup& wakeup) {
  const std::lock_guard lock(mutex_);
  devices_changed_.add(wakeup);
}

Result<InviteInfo> HostHub::open_pairing_invite(Instant now) {
  proto::InviteToken token;
  if (const auto filled = fill_random(token); !filled) return fail(filled);
  InviteInfo invite{profile_.ticket_text(), profile_.name, hex_text(token), profile_.device_id};
  const std::lock_guard lock(mutex_);
  invite_.open_invite(now, token);
  return invite;
}

void HostHub::close_pairing_invite() {
  const std::lock_guard lock(mutex_);
  invite_.close_invite();
}

bool HostHub::is_invite_open(Instant now) const {
  const std::lock_guard lock(mutex_);
  return invite_.invite_is_open(now);
}

proto::InviteCheck HostHub::check_qr_secret(std::string_view secret, const transport::NodeId& node,
                                            Instant now) {
  const std::lock_guard lock(mutex_);
  return invite_.check_invite_secret(secret, to_text(node), now);
}

ScopeExit HostHub::begin_qr_confirmation() {
  ++qr_confirmations_;
  return ScopeExit([hub = shared_from_this()] { --hub->qr_confirmations_; });
}

bool HostHub::qr_pairing_active(Instant now) const {
  return qr_confirmations_ > 0 || is_invite_open(now);
}

Result<GatePass, PairingRefusal> HostHub::pairing_attempt_allowed(const Requester& requester,
                                                                  Instant now) {
  if (requester.local && qr_pairing_active(now)) return std::unexpected(PairingRefusal::Busy);
  const std::lock_guard lock(mutex_);
  const auto passed =
      gate_.check_pairing_request(requester, profile_.pairing_requests_enabled, now);
  if (!passed) return fail(passed);
  return GatePass(shared_from_this());
}

void HostHub::record_prompt_outcome(PromptOutcome outcome, Instant now) {
  const std::lock_guard lock(mutex_);
  gate_.record_prompt_outcome(outcome, now);
}

std::optional<Control> HostHub::take_control(const transport::NodeId& node,
                                             const std::string& name) {
  std::unique_lock lock(mutex_);
  if (!in_store(node)) return std::nullopt;
  auto touched = store_.touch_approved_device(to_text(node));

  if (controller_) {
    desktop_.input_sink(ReleaseAll{});
    controller_->taken_over_by.send(name);
  }
  auto [taken_over_by, takeover_notice] = make_oneshot<std::string>();
  controller_ = Controller{next_control_id_++, name, std::move(taken_over_by)};
  notify_window({HostStatus::Connected, name});
  Control control(shared_from_this(), controller_->control_id, std::move(takeover_notice));
  lock.unlock();
  // On the file's own thread: this one serves every viewer, and a slow disk must hold up none.
  if (touched) {
    approved_file_.save_later(std::move(*touched), [](const Error& error) {
      kSessionLog.error("saving the last connection failed: {}", error);
    });
  }
  return control;
}

void HostHub::release_control(std::uint64_t control_id) {
  const std::lock_guard lock(mutex_);
  if (controls(control_id)) drop_controller();
}

bool HostHub::in_store(const transport::NodeId& node) const { return approved_.contains(node); }

bool HostHub::controls(std::uint64_t control_id) const {
  return controller_ && controller_->control_id == control_id;
}

void HostHub::push_approved_set() {
  approved_.clear();
  for (const shared::ApprovedDevice& device : store_.devices()) {
    if (const auto key = transport::parse_node_id(device.node_id)) approved_.insert(*key);
  }
  limits_->set_approved_keys(approved_);
}

void HostHub::drop_controller() {
  controller_.reset();
  desktop_.input_sink(ReleaseAll{});
  notify_window({HostStatus::Ready});
}

}  // namespace dorvik::host
