#include "app/src/workers/host_program.h"

#include <thread>

#include "base/src/log.h"
#include "base/src/thread.h"
#include "host/src/shared/instance.h"
#include "host/src/shared/sibling.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

/// The started program exits at once if a host runs. If none does it becomes the host and stays,
/// and having lived this long it has opened its window.
constexpr auto kOpenPairingWait = 10s;
constexpr auto kExitCheckPeriod = 50ms;

void open_pairing_task(std::string_view host, const EventProxy& proxy, RequestId id) {
  const auto opened = start_sibling_and_wait(host, {"--open-pairing"}, kOpenPairingWait);
  if (!opened) {
    kLog.error("starting {} --open-pairing: {}", host, opened.error());
  } else if (!*opened) {
    kLog.error("{} --open-pairing failed", host);
  }
  proxy.send(event::OpenPairingDone{id, opened.value_or(false)});
}

}  // namespace

void start_host_in_background() {
  const std::string no_host = env_bytes("DORVIK_NO_HOST").value_or("");
  if (!no_host.empty() && no_host != "0") return;
  if (const auto started = shared::start_sibling_detached(shared::kHostProgram, {"--background"})) {
    kLog.info("started dorvik-host");
  } else {
    kLog.warn("starting dorvik-host: {}", started.error());
  }
}

void start_open_pairing_thread(EventProxy proxy, RequestId id, std::string_view host) {
  const auto started = start_detached_thread(
      "", [host = std::string(host), proxy, id] { open_pairing_task(host, proxy, id); });
  if (!started) kLog.fatal("failed to spawn thread: {}", started.error());
}

Result<bool> start_sibling_and_wait(std::string_view name,
                                    const std::vector<std::string>& arguments, Duration limit) {
  const auto child = shared::start_sibling(name, arguments);
  if (!child) return fail(child);
  const Instant deadline = Clock::now() + limit;
  while (true) {
    const auto succeeded = shared::try_reap_child(*child);
    if (!succeeded) return fail(succeeded);
    if (succeeded->has_value()) return **succeeded;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kExitCheckPeriod);
  }
  shared::reap_child_detached(*child);
  return true;
}

}  // namespace dorvik::app
