// The thread that serves the viewers, from its start to its orderly end. For the main thread.
#pragma once

#include <memory>
#include <thread>

#include "base/src/runtime.h"
#include "host/src/network_startup.h"

namespace dorvik::host {

class NetworkThread {
 public:
  /// Takes over the runtime that `parts` were made on, and accepts connections from now on.
  NetworkThread(Runtime runtime, NetworkParts parts);
  NetworkThread(const NetworkThread&) = delete;

  /// Shuts down if that has not been done.
  ~NetworkThread();

  HostHub& hub() const { return *parts_.hub; }

  /// Lets go of all input, withdraws the advertisement, tells the viewers and writes what is left
  /// to save, within the time limits. False when the thread, a capture thread or the writing of
  /// the approved devices is still stuck: the process must then end without taking the libraries
  /// apart under it.
  bool shut_down();

 private:
  bool shut_down_ = false;
  NetworkParts parts_;
  /// Outlives the hub, whose last changes it may still be writing.
  const shared::ApprovedFile approved_file_;
  Wakeup stop_;
  Wakeup stopped_;
  std::jthread thread_;
};

}  // namespace dorvik::host
