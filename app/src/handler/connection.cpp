#include "app/src/handler/connection.h"

#include <utility>

#include "base/src/log.h"
#include "base/src/overloaded.h"
#include "proto/src/debug_text.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

/// A host that is not told keeps the session, and any key that is down, until it times out.
constexpr auto kCloseWait = 2s;

}  // namespace

void Connection::open(const Destination& destination, const StartSession& start_session) {
  const SessionId id = ++session_counter_;
  auto thread = start_session(destination, id);
  if (!thread) {
    kLog.warn("connecting: {}", thread.error());
    shell_.deliver_to_page(failed_message("unreachable", thread.error().text));
    return;
  }
  session_ = CurrentSession{.id = id,
                            .key = destination.key,
                            .thread = std::move(*thread),
                            .page_state = PageSessionState(destination.pairs(), Clock::now())};
}

void Connection::close_and_wait() {
  if (!session_) return;
  auto finished = std::move(session_->thread.finished);
  close();
  finished.receive_blocking(Clock::now() + kCloseWait);
}

void Connection::confirm_pair_code() const {
  if (session_) session_->thread.commands.send(viewer::command::ConfirmPairCode{});
}

std::optional<proto::Message> Connection::send(const request::Send& frame) const {
  auto message = decode_page_frame(frame.b);
  if (!message) {
    kLog.warn("page: a frame for the host that does not decode: {}", message.error());
    return std::nullopt;
  }
  if (!session_) {
    kLog.info("page: to the host {}", describe_page_frame(*message, keystrokes_));
    return std::move(*message);
  }
  const auto& commands = session_->thread.commands;
  const auto* display = std::get_if<proto::SelectDisplay>(&*message);
  if (!display) {
    commands.send(viewer::command::Send{std::move(*message)});
  } else if (display->id != session_->chosen_display) {
    // The page answers every display list with a choice, and every choice brings it a list.
    commands.send(viewer::command::SelectDisplay{display->id});
  }
  return std::nullopt;
}

void Connection::handle(const event::Session& event) {
  if (!is_current(event.session)) return;
  remember(event.event);
  auto& page_state = session_->page_state;
  for (const auto& notice : page_state.session_to_page_messages(event.event, Clock::now())) {
    shell_.deliver_to_page(notice);
  }
}

void Connection::handle(const event::BytesReceived& event) {
  if (is_current(event.session)) session_->page_state.add_bytes(event.bytes);
}

void Connection::handle(const event::SessionEnded& event) {
  if (!is_current(event.session)) return;
  shell_.clear_video();
  if (!event.outcome) {
    shell_.deliver_to_page(session_->page_state.session_failed_message(event.outcome.error()));
  }
  close();
}

void Connection::remember(const viewer::SessionEvent& event) {
  using namespace viewer::event;
  const std::string& key = session_->key;
  match(
      event,  //
      [&](const Connected& connected) { hosts_.rename_paired_host(key, connected.host_name); },
      [&](const Paired& paired) {
        kLog.info("paired with {}", paired.name);
        invites_.use_up(key);
        hosts_.add({.name = paired.name, .node_id = key, .ticket = paired.ticket});
      },
      [&](const DisplayChosen& chosen) { session_->chosen_display = chosen.id; },
      [&](const HostOs& host) {
        if (std::exchange(session_->host_os, host.os) == host.os) return;
        kLog.info("host OS", field("os", debug_text(host.os)));
      },
      [](const auto&) {});
}

}  // namespace dorvik::app
