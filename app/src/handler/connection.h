// The main thread's side of the one connection that the window shows. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/src/events.h"
#include "app/src/handler/host_list.h"
#include "app/src/handler/invites.h"
#include "app/src/page/frames.h"
#include "app/src/page/session_messages.h"
#include "app/src/workers/session_thread.h"

namespace dorvik::app {

using StartSession = std::function<Result<SessionHandle>(const Destination&, SessionId)>;

class Connection {
 public:
  Connection(Shell& shell, HostList& hosts, Invites& invites, Keystrokes keystrokes)
      : shell_(shell), hosts_(hosts), invites_(invites), keystrokes_(keystrokes) {}

  bool is_open() const { return session_.has_value(); }

  /// A failure to start is told to the page.
  void open(const Destination& destination, const StartSession& start_session);

  /// The page hears nothing more of it.
  void close() { session_.reset(); }

  /// Closes, and gives the session a moment to tell the host before the process ends.
  void close_and_wait();

  /// Does nothing without a connection.
  void confirm_pair_code() const;

  /// A frame of the page for the host. Without a connection it is logged, and its message is
  /// given back.
  std::optional<proto::Message> send(const request::Send& frame) const;

  /// Events of any but the current connection are dropped.
  void handle(const event::Session& event);
  void handle(const event::BytesReceived& event);
  void handle(const event::SessionEnded& event);

 private:
  struct CurrentSession {
    SessionId id;
    std::string key;
    SessionHandle thread;
    PageSessionState page_state;
    std::optional<std::uint32_t> chosen_display;
    std::optional<proto::HostOs> host_os;
  };

  bool is_current(SessionId id) const { return session_ && session_->id == id; }
  void remember(const viewer::SessionEvent& event);

  Shell& shell_;
  HostList& hosts_;
  Invites& invites_;
  Keystrokes keystrokes_;
  std::optional<CurrentSession> session_;
  SessionId session_counter_ = 0;
};

}  // namespace dorvik::app
