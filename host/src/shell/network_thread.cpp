#include "host/src/shell/network_thread.h"

#include "base/src/log.h"
#include "base/src/thread.h"
#include "host/src/session/accept_loop.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::linux_main");

constexpr auto kEndpointCloseLimit = 2s;
constexpr auto kRuntimeShutdownLimit = 1s;

Task<> shutdown_endpoint(HostEndpoint endpoint, Wakeup when_told) {
  co_await wait(when_told);
  const bool closed = co_await close_endpoint(endpoint, Clock::now() + kEndpointCloseLimit);
  if (!closed) kLog.warn("closing the endpoint timed out");
}

/// The tasks that are left go with the runtime.
void run_and_drop(Runtime runtime, Task<> task) { runtime.block_on(std::move(task)); }

}  // namespace

NetworkThread::NetworkThread(Runtime runtime, NetworkParts parts)
    : parts_(std::move(parts)), approved_file_(parts_.hub->approved_file()) {
  spawn(runtime.executor(), accept_loop(parts_.endpoint, parts_.hub));
  auto thread =
      start_thread("network", [runtime = std::move(runtime), endpoint = std::move(parts_.endpoint),
                               stop = stop_, stopped = stopped_]() mutable {
        run_and_drop(std::move(runtime), shutdown_endpoint(std::move(endpoint), stop));
        stopped.notify();
      });
  if (!thread) kLog.fatal("failed to spawn thread: {}", thread.error());
  thread_ = std::move(*thread);
}

NetworkThread::~NetworkThread() {
  if (!shut_down_) shut_down();
}

bool NetworkThread::shut_down() {
  shut_down_ = true;
  parts_.input_thread.stop_input_thread();
  parts_.advertisement.reset();
  parts_.hub.reset();
  stop_.notify();

  const Instant deadline = Clock::now() + kEndpointCloseLimit + kRuntimeShutdownLimit;
  parts_.captures.receive_blocking(deadline);
  const bool stopped = parts_.captures.finished() && stopped_.block_until(deadline);
  // Such as the list written again without a device that could not be saved.
  const bool saved = approved_file_.finish(deadline);
  return stopped && saved;
}

}  // namespace dorvik::host
