// Calls a function on a runtime's thread at a set time. For that thread only.
#pragma once

#include <functional>
#include <memory>

#include "base/src/async.h"

namespace dorvik::transport {

/// It may ring early or more often than asked, so the function checks what is due and sets it
/// again. It never rings after it is destroyed, and the function may destroy it.
class Alarm {
 public:
  Alarm(const Executor& executor, std::move_only_function<void()> ring);

  void ring_by(Instant deadline);
  /// Rings once the running task or handler has returned.
  void ring_soon();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace dorvik::transport
