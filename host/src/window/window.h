// The host's window: what it shows when, and what its buttons do. The other files of this folder
// only build widgets and texts. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "host/src/window/frame.h"
#include "host/src/window/onboarding.h"
#include "host/src/window/pairing_view.h"
#include "host/src/window_event.h"

namespace dorvik::host {

class HostHub;

namespace window {

/// Starts GTK. Fails where there is no display to show a window on.
Result<> init();

struct WindowFlags {
  bool open_pairing = false;
  /// Starts hidden, and hides instead of quitting when it is closed.
  bool background = false;
};

/// Works while `gtk_main` runs, and quits that when closed. The loop must not run on after it.
class WindowUi {
 public:
  WindowUi(HostHub& hub, Receiver<WindowEvent> events, WindowFlags flags);
  WindowUi(const WindowUi&) = delete;

  /// For a later start with --open-pairing.
  void on_open_pairing();

 private:
  /// A QR code is showing, on the main page or in the walk-through.
  struct PairingWindow {};

  /// Only one at a time. It ends by itself at its deadline.
  struct DialogState {
    std::variant<PairingWindow, PairingPrompt> kind;
    Instant deadline;
    GlibObject<GtkWidget> countdown;
    shared::MainTimer tick;
  };

  void on_event(WindowEvent event);
  void on_close();
  bool on_escape();

  std::optional<Invitation> open_invitation();
  void open_pairing_window();
  void close_pairing_window();

  PairingPrompt* open_prompt();
  void ask_allow_pairing(PairingPrompt prompt);
  void answer_pairing(PairingDecision decision);

  /// Returns the new dialog's countdown label, which stays empty until the first `window_tick`.
  GtkWidget* replace_dialog(decltype(DialogState::kind) kind, Duration lifetime);
  void finish_dialog();
  /// Run once when a dialog has been shown, to start its countdown; the countdown runs it after.
  void window_tick();
  /// Also sets the next tick. False when the dialog's time is over.
  bool update_countdown(Instant now);

  void apply_onboarding_action(FlowAction action);
  void build_onboarding_page();
  void close_onboarding();

  HostHub& hub_;
  const bool background_;
  Frame frame_;
  Onboarding onboarding_;
  std::optional<DialogState> dialog_;
};

}  // namespace window
}  // namespace dorvik::host
