// The event loop that tasks run on.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/src/async.h"
#include "base/src/result.h"

namespace dorvik {

/// Runs its tasks on one thread at a time: the one inside `block_on`. Destroying it drops the
/// tasks that are left; sockets and timers made from its executor must not outlive it.
class Runtime {
 public:
  static Result<Runtime> create();
  Runtime(Runtime&&) noexcept;
  ~Runtime();

  Executor executor() const;

  /// Runs every task of this runtime on the calling thread until `task` is done.
  template <typename T>
  T block_on(Task<T> task) {
    if constexpr (std::is_void_v<T>) {
      run_until_done(std::move(task));
    } else {
      std::optional<T> result;
      run_until_done(store(std::move(task), result));
      return std::move(*result);
    }
  }

 private:
  struct Loop;
  explicit Runtime(std::unique_ptr<Loop> loop);

  void run_until_done(Task<> task);

  template <typename T>
  static Task<> store(Task<T> task, std::optional<T>& result) {
    result.emplace(co_await std::move(task));
  }

  std::unique_ptr<Loop> loop_;
};

}  // namespace dorvik
