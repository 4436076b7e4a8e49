// Shows one service to the local network, from a thread of its own. It needs no daemon, and
// leaves a running one undisturbed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/src/result.h"

namespace dorvik::mdns {

struct Registration {
  /// Any UTF-8 text. It is shortened to fit a DNS label, and numbered if it is taken already.
  std::string instance;
  /// Such as "_http._tcp.local.".
  std::string type;
  /// The name under which this computer's addresses are published, such as "printer.local.".
  std::string host;
  std::uint16_t port = 0;
  /// "key=value" each.
  std::vector<std::string> txt;
};

/// Follows this computer's addresses as they change. Dropping it says goodbye to the network.
class Responder {
 public:
  static Result<Responder> start(Registration registration);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  ~Responder();

 private:
  class Server;
  explicit Responder(std::unique_ptr<Server> server);

  std::unique_ptr<Server> server_;
};

}  // namespace dorvik::mdns
