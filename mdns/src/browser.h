// Follows the services of one type on the local network. It needs no daemon, and works on the
// thread that calls `next`; only `shut_down` may be called from another.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/clock.h"
#include "base/src/result.h"
#include "mdns/src/directory.h"
#include "mdns/src/network.h"
#include "mdns/src/service.h"
#include "mdns/src/sockets.h"

namespace dorvik::mdns {

/// A service is new, or something about it has changed.
struct ServiceResolved {
  Service service;
};

/// A service has said goodbye, or has stopped answering.
struct ServiceRemoved {
  std::string full_name;
};

using BrowseEvent = std::variant<ServiceResolved, ServiceRemoved>;

class Browser {
 public:
  static Result<Browser> start();

  /// `type` is such as "_http._tcp.local.". Fails when there are networks and none can be used.
  Result<> browse(std::string_view type);

  /// Blocks until the next change. Nothing at the deadline, or once it is shut down.
  std::optional<BrowseEvent> next(Instant deadline = kNever);

  void shut_down() const { stop_.raise(); }

 private:
  Browser(NetworkWatch network, StopSignal stop)
      : network_(std::move(network)), stop_(std::move(stop)) {}

  Result<> open_sockets();
  void ask(std::span<const Question> questions) const;
  void queue_changes();
  /// False once it is shut down.
  bool listen(Instant deadline);

  NetworkWatch network_;
  StopSignal stop_;
  std::vector<QuerySocket> sockets_;
  std::optional<Directory> directory_;
  Services reported_;
  std::deque<BrowseEvent> events_;
};

}  // namespace dorvik::mdns
