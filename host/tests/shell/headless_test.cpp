#include "host/src/shell/headless.h"

#include <glib.h>

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

TEST(Headless, DeniesAPromptAtOnce) {
  const test::LogCapture log;
  auto [window, events] = make_channel<WindowEvent>();
  auto [reply, answer] = make_oneshot<PairingDecision>();
  headless_event_loop(std::move(events));

  window.send(PairingPrompt{"Tablet", "ABCD", "123456", std::move(reply)});
  while (g_main_context_iteration(nullptr, FALSE)) continue;

  EXPECT_EQ(answer.try_receive(), PairingDecision::Deny);
  EXPECT_TRUE(log.contains("pairing name=Tablet fingerprint=ABCD verdict=Deny"));
}

}  // namespace
}  // namespace dorvik::host
