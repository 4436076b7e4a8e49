// Other computers and bad networks for a test. They need the sandbox of scripts/isolate.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "base/src/handle.h"

namespace dorvik::test {

class OtherComputer {
 public:
  /// Joined to this computer by a cable, whose interface is called `name` at both ends. The
  /// addresses are such as "10.0.0.1/24".
  OtherComputer(std::string name, const std::string& address_here,
                const std::string& address_there);
  OtherComputer(const OtherComputer&) = delete;
  ~OtherComputer();

  /// Calls `body` there. The sockets, threads and programs that it starts stay there.
  template <typename Body>
  std::invoke_result_t<Body> run(Body body) const {
    const Visit visit(name_);
    return body();
  }

 private:
  class Visit {
   public:
    explicit Visit(const std::string& name);
    ~Visit();

   private:
    Fd home_;
  };

  std::string name_;
};

/// Drops the packets that arrive at this computer and match, in nftables' words, while it exists.
struct PacketFilter {
  explicit PacketFilter(std::string_view match);
  PacketFilter(const PacketFilter&) = delete;
  ~PacketFilter();
};

}  // namespace dorvik::test
