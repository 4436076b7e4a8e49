#include "host/src/session/session.h"

#include <algorithm>
#include <utility>

#include "base/src/overloaded.h"
#include "host/src/session/device_name.h"

namespace dorvik::host {

using namespace stage;

namespace {

constexpr std::uint16_t kOldestVersion = 13;
/// A device without a usable name is called by this much of its node id.
constexpr std::size_t kFallbackNameLength = 10;

}  // namespace

bool may_open_session(const HostHub& hub, const SessionPeer& peer, Instant now) {
  return hub.is_device_approved(peer.node()) || hub.is_invite_open(now) ||
         (hub.profile().pairing_requests_enabled && hub.is_local(peer.direct_path_address()));
}

ViewerSession::ViewerSession(std::shared_ptr<HostHub> hub, SessionPeer& peer, Wakeup wakeup,
                             Logger log)
    : hub_(std::move(hub)), peer_(peer), wakeup_(std::move(wakeup)), log_(std::move(log)) {
  hub_->watch_devices(wakeup_);
}

void ViewerSession::session_loop(const proto::Message& message, Instant now) {
  const auto* hello = std::get_if<proto::Hello>(&message);
  const auto* pair = std::get_if<proto::Pair>(&message);
  const auto* request = std::get_if<proto::PairRequest>(&message);
  const auto* nonce = std::get_if<proto::PairNonce>(&message);
  const auto refuse = [&] { return close_unpaired_sender(message); };

  go(match(
      stage_,  //
      [&](AwaitingHello&) { return hello ? on_hello(*hello) : refuse(); },
      [&](Unpaired& unpaired) {
        if (pair) return on_invite_token(unpaired, *pair, now);
        if (request) return on_pair_request(unpaired, *request, now);
        return refuse();
      },
      [&](ConfirmingInvite&) { return refuse(); },
      [&](PairRequestPending& pending) {
        return nonce ? on_pair_nonce(pending, *nonce, now) : refuse();
      },
      [&](ConfirmingCode& confirming) { return on_message(confirming, message, now); },
      [&](SavingDevice&) { return refuse(); },
      [&](Admitted& admitted) { return on_message(admitted, message, now); },
      [&](Closing& closing) { return on_message(closing, message); },
      [](Ended&) -> Next { return kStay; }));
}

void ViewerSession::peer_left(const std::optional<NetError>& error, Instant now) {
  if (auto* confirming = std::get_if<ConfirmingCode>(&stage_)) {
    go(on_peer_left(*confirming, now));
    return;
  }
  if (std::holds_alternative<ConfirmingInvite>(stage_)) log_.info("left during the pairing prompt");
  if (error) log_.info("session ended: {}", *error);
  go(Ended{});
}

void ViewerSession::look_around(Instant now) {
  go(match(
      stage_,  //
      [&](ConfirmingInvite& confirming) { return watch(confirming, now); },
      [&](ConfirmingCode& confirming) { return watch(confirming, now); },
      [&](SavingDevice& saving) { return watch(saving, now); },
      [&](Admitted& admitted) { return watch(admitted, now); },
      [&](Closing&) { return close_if_forgotten_or_expired(now); },
      [](auto&) -> Next { return kStay; }));
}

bool ViewerSession::listening() const {
  // An invited device has had the host's Hello and may talk on; it is heard once it is allowed
  // and saved.
  return !ended() && !std::holds_alternative<ConfirmingInvite>(stage_) &&
         !std::holds_alternative<SavingDevice>(stage_);
}

Instant ViewerSession::deadline() const {
  return match(
      stage_,  //
      [](const ConfirmingInvite& confirming) { return confirming.prompt.deadline; },
      [](const ConfirmingCode& confirming) { return confirming.prompt.deadline; },
      [](const Admitted& admitted) {
        const auto* paused = std::get_if<Paused>(&admitted.view);
        return paused ? paused->deadline : kNever;
      },
      [](const Closing& closing) { return closing.deadline; },
      // Until the user is asked, the connection's own watchdog keeps the time.
      [](const auto&) { return kNever; });
}

void ViewerSession::go(Next next) {
  if (next) stage_ = std::move(*next);
}

ViewerSession::Next ViewerSession::on_hello(const proto::Hello& hello) {
  const bool approved = hub_->is_device_approved(peer_.node());
  const bool compatible = hello.protocol_version >= kOldestVersion;
  const auto version = field("version", hello.protocol_version);
  if (compatible) version_ = std::min(hello.protocol_version, proto::kProtocolVersion);

  // An approved device hears our version even when it is too old; a stranger hears nothing.
  if (approved) {
    peer_.lift_admission_limits();
    if (!send_host_hello()) return Ended{};
  }
  if (!compatible) {
    log_.warn("client speaks another protocol version, closing", version);
    return Ended{};
  }
  if (approved) {
    log_.info("hello", field("name", hello.name), version);
    return after_hello(hello.name);
  }
  log_.info("hello from an unpaired device", version);
  const std::string fallback = to_text(peer_.node()).substr(0, kFallbackNameLength);
  return Unpaired{sanitize_device_name(hello.name).value_or(fallback)};
}

ViewerSession::Next ViewerSession::close_unpaired_sender(const proto::Message& message) {
  log_.info("unpaired peer sent this, closing", field("kind", kind_of(message)));
  return Ended{};
}

bool ViewerSession::send(const proto::Message& message) {
  const auto sent = peer_.send_message(message);
  if (!sent) log_.info("send failed: {}", sent.error());
  return sent.has_value();
}

ViewerSession::Next ViewerSession::reply(const proto::Message& message) {
  if (!send(message)) return Ended{};
  return kStay;
}

bool ViewerSession::send_host_hello() {
  const HostProfile& host = hub_->profile();
  return send(proto::Hello{host.device_id, host.name, version_, proto::Role::Host});
}

}  // namespace dorvik::host
