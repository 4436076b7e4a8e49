// Other computers for a test, as network namespaces inside scripts/isolate.
#pragma once

#include <string>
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

}  // namespace dorvik::test
