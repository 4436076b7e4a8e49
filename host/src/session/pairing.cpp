// The two roads from `Unpaired` to `Admitted`. Each asks for a proof and then asks the user;
// `approve` is reached only from the user's Allow, and admits the device once it is saved.
#include <utility>

#include "base/src/crypto.h"
#include "host/src/session/session.h"

namespace dorvik::host {

using namespace stage;

namespace {

/// Nothing while the prompt is still open.
std::optional<PromptOutcome> outcome_of(OpenPrompt& prompt, Instant now) {
  if (const auto decision = prompt.answer.try_receive()) {
    return decision == PairingDecision::Allow ? PromptOutcome::Accepted : PromptOutcome::Denied;
  }
  if (prompt.answer.finished()) return PromptOutcome::Denied;
  if (now >= prompt.deadline) return PromptOutcome::Unanswered;
  return std::nullopt;
}

}  // namespace

ViewerSession::Next ViewerSession::on_invite_token(const Unpaired& unpaired,
                                                   const proto::Pair& pair, Instant now) {
  if (!token_is_good(pair, now)) return Ended{};
  peer_.release_admission_reservation();
  if (!send_host_hello()) return Ended{};
  return ConfirmingInvite{unpaired.name, hub_->begin_qr_confirmation(),
                          ask_user(unpaired.name, std::nullopt, now)};
}

ViewerSession::Next ViewerSession::watch(ConfirmingInvite& confirming, Instant now) {
  const auto outcome = outcome_of(confirming.prompt, now);
  if (!outcome) return kStay;

  const auto name = field("name", confirming.name);
  if (outcome != PromptOutcome::Accepted) {
    log_.info("pairing not confirmed on the PC, closing", name);
    return Ended{};
  }
  return approve(confirming.name, false);
}

/// A device that has lost its record of this host scans the invite like any other.
ViewerSession::Next ViewerSession::on_invite_token_again(const proto::Pair& pair, Instant now) {
  if (!token_is_good(pair, now)) return Ended{};
  return reply(proto::Paired{hub_->profile().ticket_text()});
}

ViewerSession::Next ViewerSession::on_pair_request(const Unpaired& unpaired,
                                                   const proto::PairRequest& request, Instant now) {
  const auto address = peer_.direct_path_address();
  auto pass = hub_->pairing_attempt_allowed({peer_.node(), address, hub_->is_local(address)}, now);
  if (!pass) {
    log_.info("pairing request refused, closing", field("refusal", pass.error()));
    return Ended{};
  }
  const auto host_nonce = random_32_bytes();
  if (!host_nonce) {
    log_.error("no random nonce for a pairing request, closing");
    return Ended{};
  }
  log_.info("pairing request");
  if (!send(proto::PairNonce{*host_nonce})) return Ended{};
  return PairRequestPending{unpaired.name,
                            std::move(*pass),
                            {.viewer_key = peer_.node().bytes,
                             .host_key = hub_->profile().node_id.bytes,
                             .commitment = request.commitment,
                             .host_nonce = *host_nonce}};
}

ViewerSession::Next ViewerSession::on_pair_nonce(PairRequestPending& pending,
                                                 const proto::PairNonce& reveal, Instant now) {
  const auto code = pending.request.open_commitment(reveal.nonce);
  if (!code) {
    log_.info("pairing request nonce doesn't open the commitment, closing");
    return Ended{};
  }
  if (hub_->qr_pairing_active(now)) {
    log_.info("a QR is pairing, closing the pairing request");
    return Ended{};
  }
  peer_.release_admission_reservation();
  return ConfirmingCode{pending.name, std::move(pending.pass), ask_user(pending.name, code, now)};
}

ViewerSession::Next ViewerSession::watch(ConfirmingCode& confirming, Instant now) {
  const auto outcome = outcome_of(confirming.prompt, now);
  if (!outcome) return kStay;
  std::move(confirming.pass).end_pairing_prompt(*outcome, now);

  const auto name = field("name", confirming.name);
  if (outcome == PromptOutcome::Unanswered) {
    log_.info("pairing request unanswered, closing", name);
    return Ended{};
  }
  if (outcome != PromptOutcome::Accepted) {
    log_.info("pairing request denied on the PC, closing", name);
    return Ended{};
  }
  return approve(confirming.name, true);
}

ViewerSession::Next ViewerSession::on_message(ConfirmingCode& confirming,
                                              const proto::Message& message, Instant now) {
  std::move(confirming.pass).end_pairing_prompt(PromptOutcome::Abandoned, now);
  log_.info("sent during the pairing prompt, closing", field("kind", kind_of(message)));
  return Ended{};
}

ViewerSession::Next ViewerSession::on_peer_left(ConfirmingCode& confirming, Instant now) {
  std::move(confirming.pass).end_pairing_prompt(PromptOutcome::Abandoned, now);
  log_.info("left during the pairing prompt");
  return Ended{};
}

bool ViewerSession::token_is_good(const proto::Pair& pair, Instant now) {
  const proto::InviteCheck check = hub_->check_qr_secret(pair.secret, peer_.node(), now);
  if (check == proto::InviteCheck::Accepted) return true;
  log_.info("pairing failed, closing", field("outcome", check));
  return false;
}

OpenPrompt ViewerSession::ask_user(const std::string& name, std::optional<std::string> code,
                                   Instant now) {
  auto [decision, answer] = make_oneshot<PairingDecision>();
  answer.watch(wakeup_);
  PairingPrompt prompt{.name = name,
                       .fingerprint = proto::fingerprint_text(to_text(peer_.node())),
                       .code = std::move(code),
                       .reply = std::move(decision)};
  const Instant deadline = now + prompt.time_limit();
  hub_->show_prompt(std::move(prompt));
  return {std::move(answer), deadline};
}

ViewerSession::Next ViewerSession::approve(const std::string& name, bool on_request) {
  peer_.lift_admission_limits();
  auto [reply, saved] = make_oneshot<Result<>>();
  saved.watch(wakeup_);
  hub_->add_approved_device(peer_.node(), name, std::move(reply));
  return SavingDevice{name, on_request, std::move(saved)};
}

ViewerSession::Next ViewerSession::watch(SavingDevice& saving, Instant now) {
  auto saved = saving.saved.try_receive();
  if (!saved && !saving.saved.finished()) return kStay;
  if (!saved) saved = fail("the device was not saved");
  if (!*saved) {
    log_.error("saving approved devices failed: {}", saved->error());
    return Ended{};
  }
  // Every device may have been forgotten while this one was being saved: it then hears nothing
  // that it could keep.
  if (auto forgotten = close_if_forgotten_or_expired(now)) return forgotten;
  const auto name = field("name", saving.name);
  if (!saving.on_request) {
    log_.info("paired", name);
    return welcome(saving.name);
  }
  log_.info("paired on request", name);
  if (!send_host_hello()) return Ended{};
  return welcome(saving.name);
}

ViewerSession::Next ViewerSession::welcome(const std::string& name) {
  if (!send(proto::Paired{hub_->profile().ticket_text()})) return Ended{};
  return after_hello(name);
}

}  // namespace dorvik::host
