// The event handler: it takes every event of the main loop and every request of the page, and hands
// each to the piece of the program's state that it concerns. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "app/src/account/state.h"
#include "app/src/events.h"
#include "app/src/fixture/player.h"
#include "app/src/handler/connection.h"
#include "app/src/handler/host_list.h"
#include "app/src/handler/invites.h"
#include "app/src/handler/shell.h"
#include "app/src/page/frames.h"

namespace dorvik::app {

/// What a run starts with.
struct AppSetup {
  HostList hosts;
  /// What a connection leads to: a real host, or a fixture's stand-in for one.
  std::variant<StartSession, FixturePlayer> connector;
  /// Null when accounts are off.
  Backend backend;
  /// Where the account is kept.
  std::optional<Path> data_dir;
  std::optional<std::string> launch_link;
  Keystrokes keystrokes = Keystrokes::Hidden;
};

class AppState {
 public:
  AppState(Shell& shell, EventProxy proxy, AppSetup setup);
  AppState(const AppState&) = delete;

  void handle_app_event(AppEvent event);

  /// The user has closed the window. Blocks for a moment if there is a host to be told.
  void handle_close_request();

 private:
  void on_page_message(const std::string& text);
  void on_navigation(const event::Navigation& navigation);
  void on_handed_over(event::HandedOver handed_over);

  void handle_request(Request request);
  void connect(const request::Connect& request);
  void send_to_host(const request::Send& request);
  void offer_update() const;

  bool shows_a_view() const;
  void stop_current_view();

  Shell& shell_;
  EventProxy proxy_;
  HostList hosts_;
  Invites invites_;
  Connection connection_;
  std::variant<StartSession, FixturePlayer> connector_;
  AccountState account_;
  std::optional<UpdateAvailable> last_update_;
};

}  // namespace dorvik::app
