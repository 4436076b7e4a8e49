#include "host/src/window/window.h"

#include "base/src/log.h"
#include "base/src/overloaded.h"
#include "host/src/session/hub.h"
#include "host/src/shared/instance.h"
#include "host/src/shared/sibling.h"
#include "host/src/window/forget_all.h"
#include "host/src/window/onboarding_pages.h"
#include "host/src/window/prompt_view.h"
#include "proto/src/pairing.h"

namespace dorvik::host::window {
namespace {

const Logger kLog("dorvik_host::window");

/// How soon a prompt goes once its device has stopped waiting.
constexpr auto kPromptTick = 250ms;

bool has_value(const char* variable) { return !env_bytes(variable).value_or("").empty(); }

void open_viewer() {
  const auto started = shared::start_sibling_detached(shared::kAppProgram, {});
  if (!started) kLog.error("open Tessary: {}", started.error());
}

}  // namespace

Result<> init() {
  if (!has_value("WAYLAND_DISPLAY")) {
    if (!has_value("DISPLAY")) return fail("DISPLAY and WAYLAND_DISPLAY are not set");
    gdk_set_allowed_backends("x11");
  }
  if (!gtk_init_check(nullptr, nullptr)) return fail("Failed to initialize GTK");
  return {};
}

WindowUi::WindowUi(HostHub& hub, Receiver<WindowEvent> events, WindowFlags flags)
    : hub_(hub),
      background_(flags.background),
      frame_({
          .open_viewer = open_viewer,
          .pair = [this] { open_pairing_window(); },
          .forget_all =
              [this] {
                confirm_forget_all(frame_.window(), [this] { hub_.forget_all_devices(); });
              },
          .close = [this] { on_close(); },
          .escape = [this] { return on_escape(); },
      }) {
  receive_on_main(std::move(events), [this](WindowEvent event) { on_event(std::move(event)); });

  const auto& progress = onboarding_.progress();
  const bool is_new_user = !progress.first_run_done && !progress.dismissed;
  if (flags.open_pairing || (is_new_user && !background_)) {
    on_open_pairing();
  } else if (!background_) {
    frame_.show();
  }
}

void WindowUi::on_open_pairing() {
  if (!onboarding_.step() && !onboarding_.progress().first_run_done) {
    onboarding_.begin_onboarding(Clock::now());
  }
  open_pairing_window();
  // Last, so that a window that was hidden is placed by the size of its new page.
  frame_.present();
}

void WindowUi::on_event(WindowEvent event) {
  match(
      std::move(event),
      [this](const HostStatus& status) {
        const std::string text = status_text(status);
        kLog.info("status", field("status", text));
        frame_.set_status_text(text);
      },
      [this](PairingPrompt prompt) { ask_allow_pairing(std::move(prompt)); });
}

void WindowUi::on_close() {
  if (!background_) {
    kLog.info("window closed");
    shared::quit_main_loop();
    return;
  }
  apply_onboarding_action(onboarding_.skip_onboarding());
  kLog.info("window hidden");
  close_pairing_window();
  frame_.hide();
}

bool WindowUi::on_escape() {
  if (!onboarding_.step()) return false;
  apply_onboarding_action(onboarding_.skip_onboarding());
  return true;
}

std::optional<Invitation> WindowUi::open_invitation() {
  const auto invite = hub_.open_pairing_invite();
  if (!invite) {
    kLog.error("pairing offer: {}", invite.error());
    return std::nullopt;
  }
  auto link = proto::invite_link(invite->ticket, invite->device_id, invite->name, invite->token);
  auto qr = invite_qr_matrix(link);
  if (!qr) {
    kLog.error("the invite doesn't fit a QR code");
    hub_.close_pairing_invite();
    return std::nullopt;
  }
  return Invitation{std::move(link), std::move(*qr), invite->name,
                    proto::fingerprint_text(to_text(hub_.profile().node_id))};
}

void WindowUi::open_pairing_window() {
  if (open_prompt()) return;
  const auto invitation = open_invitation();
  if (!invitation) return;
  kLog.info("pairing window open");

  GtkWidget* countdown = replace_dialog(PairingWindow{}, proto::kInviteLifetime);
  if (onboarding_.step() == OnboardingStep::Pair) {
    frame_.show_onboarding_page(welcome_page(onboarding_.texts().lang, *invitation, [this] {
      apply_onboarding_action(onboarding_.skip_onboarding());
    }));
  } else {
    frame_.show_dialog_content(
        pairing_view(*invitation, countdown, [this] { close_pairing_window(); }));
  }
  window_tick();
}

void WindowUi::close_pairing_window() {
  if (!dialog_) return;
  frame_.clear_dialog_content();
  if (!open_prompt()) hub_.close_pairing_invite();
  kLog.info("pairing window closed");
  finish_dialog();
}

PairingPrompt* WindowUi::open_prompt() {
  return dialog_ ? std::get_if<PairingPrompt>(&dialog_->kind) : nullptr;
}

void WindowUi::ask_allow_pairing(PairingPrompt prompt) {
  // Anyone nearby can ask by code, so that never pushes aside what the user is looking at.
  if (prompt.code && dialog_) {
    kLog.info("pairing window busy, refusing the pairing request");
    return;
  }
  kLog.info("asking to allow pairing", field("name", prompt.name),
            field("fingerprint", prompt.fingerprint), field("requested", prompt.code.has_value()));

  const Duration lifetime = prompt.time_limit();
  GtkWidget* countdown = replace_dialog(std::move(prompt), lifetime);
  const PromptView view = prompt_view(
      *open_prompt(), countdown, [this](PairingDecision decision) { answer_pairing(decision); });
  frame_.show_dialog_content(view.content);
  gtk_widget_grab_focus(view.deny_button);
  // Its device may have stopped waiting before the prompt got here, and then this closes it.
  window_tick();
}

void WindowUi::answer_pairing(PairingDecision decision) {
  PairingPrompt* prompt = open_prompt();
  if (!prompt) return;
  const std::string name = prompt->name;
  const bool delivered = prompt->reply.send(decision);
  kLog.info("pairing answered", field("name", name), field("decision", decision),
            field("delivered", delivered));
  close_pairing_window();

  if (decision == PairingDecision::Allow && delivered) {
    frame_.set_status_text(fmt::format("Paired with {}", name));
    onboarding_.note_pairing_completed(name, Clock::now());
  } else if (decision == PairingDecision::Allow) {
    frame_.set_status_text(fmt::format("Pairing with {} timed out", name));
  }
  build_onboarding_page();
}

GtkWidget* WindowUi::replace_dialog(decltype(DialogState::kind) kind, Duration lifetime) {
  finish_dialog();
  dialog_ = DialogState{.kind = std::move(kind),
                        .deadline = Clock::now() + lifetime,
                        .countdown = shared::retain(plain_label(""))};
  return dialog_->countdown.get();
}

void WindowUi::finish_dialog() {
  // Without effect on a prompt that has been answered.
  if (PairingPrompt* prompt = open_prompt()) prompt->reply.send(PairingDecision::Deny);
  dialog_.reset();
}

void WindowUi::window_tick() {
  if (update_countdown(Clock::now())) return;
  kLog.info("pairing window expired");
  close_pairing_window();
  build_onboarding_page();
}

bool WindowUi::update_countdown(Instant now) {
  const PairingPrompt* prompt = open_prompt();
  const auto left = format_remaining(dialog_->deadline, now);
  if (!left || (prompt && prompt->reply.closed())) return false;
  const std::string text = prompt ? fmt::format("Denied in {} without an answer", *left)
                                  : fmt::format("Expires in {}", *left);
  gtk_label_set_text(GTK_LABEL(dialog_->countdown.get()), text.c_str());

  // A QR code may stay up all day, so it wakes us only when its countdown changes.
  const auto next_second =
      std::chrono::ceil<std::chrono::milliseconds>((dialog_->deadline - now) % 1s);
  dialog_->tick = shared::MainTimer(prompt ? kPromptTick : next_second, [this] { window_tick(); });
  return true;
}

void WindowUi::apply_onboarding_action(FlowAction action) {
  if (action.kind == FlowAction::Show) build_onboarding_page();
  if (action.kind == FlowAction::Close) close_onboarding();
}

void WindowUi::build_onboarding_page() {
  if (onboarding_.step() == OnboardingStep::Pair) {
    open_pairing_window();
  } else if (onboarding_.step() == OnboardingStep::Connected) {
    frame_.show_onboarding_page(connected_page(onboarding_.texts(), [this] {
      apply_onboarding_action(onboarding_.continue_onboarding());
    }));
  }
}

void WindowUi::close_onboarding() {
  frame_.clear_onboarding_page();
  if (!open_prompt()) close_pairing_window();
  kLog.info("onboarding closed");
}

}  // namespace dorvik::host::window
