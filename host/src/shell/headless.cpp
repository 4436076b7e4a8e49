#include "host/src/shell/headless.h"

#include "base/src/glib.h"
#include "base/src/log.h"
#include "base/src/overloaded.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::linux_main");

void log_status(const HostStatus& status) {
  kLog.info("status", field("status", status_text(status)));
}

void deny(PairingPrompt prompt) {
  kLog.warn("no window to ask in; a debug build with --trust-invite allows");
  kLog.info("pairing", field("name", prompt.name), field("fingerprint", prompt.fingerprint),
            field("verdict", PairingDecision::Deny));
  prompt.reply.send(PairingDecision::Deny);
}

}  // namespace

void headless_event_loop(Receiver<WindowEvent> events) {
  receive_on_main(std::move(events), [](WindowEvent event) {
    match(
        std::move(event), [](const HostStatus& status) { log_status(status); },
        [](PairingPrompt prompt) { deny(std::move(prompt)); });
  });
}

}  // namespace dorvik::host
