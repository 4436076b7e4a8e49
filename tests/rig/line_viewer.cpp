// A viewer without a window, for the tests of dorvik-host. It prints a line for each event of its
// session and takes a command from each line of its input, whose end ends the session.
//
//   line-viewer NAME plain|code TICKET
//   line-viewer NAME invite LINK
//
// Commands: confirm, pause, resume, hold (the left button), text (a long one), enter.
//
// Its key follows from NAME, so the same name is the same device.

#include <iostream>
#include <map>

#include "base/src/crypto.h"
#include "base/src/os.h"
#include "base/src/overloaded.h"
#include "base/src/runtime.h"
#include "base/src/text.h"
#include "base/src/thread.h"
#include "viewer/src/link.h"
#include "viewer/src/session/runner.h"

namespace dorvik::viewer {
namespace {

template <typename... Args>
void say(fmt::format_string<Args...> text, Args&&... args) {
  std::cout << fmt::format(text, std::forward<Args>(args)...) << std::endl;
}

SessionPlan plan_for(const std::string& name, std::string_view how, std::string ticket) {
  PairingRoad chosen;
  if (how == "code") chosen = road::Code{};
  if (how == "invite") {
    const InviteLink link = parse_invite_link(ticket).value();
    chosen = road::Invite{link.token};
    ticket = link.ticket;
  }
  return {.secret_key = transport::SecretKey(sha256({bytes_of(name)})),
          .device_name = name,
          .host = transport::parse_ticket(ticket).value(),
          .road = chosen};
}

/// Characters that no usual layout has, which take long to type.
std::string long_text() {
  std::u32string text;
  while (text.size() < 1500) text += U'丁' + text.size();
  return encode_utf8(text);
}

void read_commands(const Sender<SessionCommand>& session) {
  constexpr std::uint16_t kEnter = 0x28;
  const std::map<std::string, std::vector<SessionCommand>> commands = {
      {"confirm", {command::ConfirmPairCode{}}},
      {"pause", {command::Send{proto::Pause{}}}},
      {"resume", {command::Send{proto::Resume{}}}},
      {"hold", {command::Send{proto::PointerButton{proto::MouseButton::Left, true}}}},
      {"text", {command::Send{proto::Text{long_text()}}}},
      {"enter",
       {command::Send{proto::Key{kEnter, true}}, command::Send{proto::Key{kEnter, false}}}},
  };
  for (std::string line; std::getline(std::cin, line);) {
    for (const SessionCommand& command : commands.at(line)) session.send(command);
  }
}

void print_event(const SessionEvent& happened) {
  match(
      happened, [](const event::PairCode& event) { say("event code={}", event.code); },
      [](const event::Paired&) { say("event paired"); },
      [](const event::VideoFrame&) { say("event frame"); }, [](const auto&) {});
}

int run(SessionPlan plan) {
  auto [sender, commands] = make_channel<SessionCommand>();
  start_detached_thread("", [sender = std::move(sender)] { read_commands(sender); }).value();
  const auto outcome = Runtime::create().value().block_on(
      run_session(std::move(plan), std::move(commands), print_event));
  say("ended: {}", outcome ? "by us" : to_text(outcome.error()));
  return outcome ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace dorvik::viewer

int main(int count, char** words) {
  if (count != 4) return EXIT_FAILURE;
  dorvik::survive_broken_pipes();
  // Not a return, which would tear down the input stream under the thread that reads it.
  std::_Exit(dorvik::viewer::run(dorvik::viewer::plan_for(words[1], words[2], words[3])));
}
