// What the threads of the responder and the browser wait on, besides their sockets.
#pragma once

#include <vector>

#include "base/src/address.h"
#include "base/src/handle.h"
#include "base/src/result.h"

namespace dorvik::mdns {

/// Follows the addresses of the interfaces that mDNS can run on. For one thread.
class NetworkWatch {
 public:
  static Result<NetworkWatch> open();

  /// Readable when it is time for `refresh`.
  int descriptor() const { return netlink_.get(); }

  /// True when the addresses have changed.
  bool refresh();

  /// Loopback is among them only on a computer with no other IPv4 address.
  const std::vector<InterfaceAddress>& addresses() const { return addresses_; }

 private:
  explicit NetworkWatch(Fd netlink);

  Fd netlink_;
  std::vector<InterfaceAddress> addresses_;
};

/// Lets any thread end another's wait on descriptors.
class StopSignal {
 public:
  static Result<StopSignal> create();

  void raise() const;

  /// Readable from the first `raise` on.
  int descriptor() const { return event_.get(); }

 private:
  explicit StopSignal(Fd event) : event_(std::move(event)) {}

  Fd event_;
};

}  // namespace dorvik::mdns
