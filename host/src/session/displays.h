// The display list for the network thread, which must never wait for the X server: it is given as
// last seen, and a thread of its own, from the first request on, looks again for the next caller.
// Safe on any thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "proto/src/message.h"

namespace dorvik::host {

class DisplayLister {
 public:
  using Provider = std::function<std::vector<proto::DisplayInfo>()>;

  /// Looks once before it returns.
  explicit DisplayLister(Provider provider);
  DisplayLister(const DisplayLister&) = delete;
  /// A look that hangs on the X server is left to finish on its own thread, which is otherwise
  /// waited for.
  ~DisplayLister();

  /// The list of the latest look, which may be a request old. Never waits.
  std::vector<proto::DisplayInfo> latest() const;

 private:
  struct Shared;
  /// Expects the mutex to be held.
  static void start_looking(const std::shared_ptr<Shared>& shared);
  static void look_when_asked(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace dorvik::host
