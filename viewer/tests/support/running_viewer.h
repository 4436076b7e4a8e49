// A session on a thread of its own, held as the app holds one. Its calls block.
#pragma once

#include <future>
#include <optional>
#include <string>

#include "base/src/runtime.h"
#include "base/tests/support/support.h"
#include "viewer/src/session/runner.h"

namespace dorvik::test {

class RunningViewer {
 public:
  /// Who it is unless the test says otherwise.
  static inline const transport::SecretKey kKey{{42}};

  explicit RunningViewer(const transport::NodeAddress& host, const viewer::PairingRoad& road = {},
                         const transport::SecretKey& key = kKey) {
    auto [commands, command_receiver] = make_channel<viewer::SessionCommand>();
    auto [event_sender, events] = make_channel<viewer::SessionEvent>();
    commands_ = std::move(commands);
    events_ = std::move(events);
    auto session =
        viewer::run_session({key, "Laptop", {7}, host, road}, std::move(command_receiver),
                            [event_sender](auto event) { event_sender.send(std::move(event)); });
    outcome_ = std::async(std::launch::async, [session = std::move(session)]() mutable {
      return must(Runtime::create()).block_on(std::move(session));
    });
  }

  void send(viewer::SessionCommand command) { commands_->send(std::move(command)); }
  void close() { commands_.reset(); }

  /// Nothing once the session has ended, or at the deadline.
  std::optional<viewer::SessionEvent> next_event(Instant deadline = patiently()) {
    return events_->receive_blocking(deadline);
  }

  /// The next event of this kind, passing over any other.
  template <typename Event>
  Event await() {
    const Instant deadline = patiently();
    while (true) {
      auto event = must(next_event(deadline));
      if (auto* wanted = std::get_if<Event>(&event)) return std::move(*wanted);
    }
  }

  bool has_ended() const { return outcome_.wait_for(0s) == std::future_status::ready; }

  /// Waits for the end, and gives what the user would read.
  std::string outcome() {
    if (outcome_.wait_for(kPatience) != std::future_status::ready) return "still running";
    return failure_of(outcome_.get());
  }

 private:
  /// Destroyed last, when it waits for the thread.
  std::future<viewer::SessionOutcome> outcome_;
  std::optional<Sender<viewer::SessionCommand>> commands_;
  std::optional<Receiver<viewer::SessionEvent>> events_;
};

}  // namespace dorvik::test
