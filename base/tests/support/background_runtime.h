// A runtime that runs in the background, so that a test can be written as plain blocking steps.
#pragma once

#include <future>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/src/runtime.h"
#include "base/tests/support/support.h"

namespace dorvik::test {

class BackgroundRuntime {
 public:
  BackgroundRuntime()
      : runtime_(must(Runtime::create())), thread_([this] { runtime_.block_on(wait(stop_)); }) {}
  ~BackgroundRuntime() { stop_.notify(); }

  Executor executor() const { return runtime_.executor(); }

  /// Calls `step` on that thread and waits for its result; a `Task` is run to its end.
  template <typename Step>
  auto run(Step step) {
    if constexpr (kIsTask<std::invoke_result_t<Step>>) {
      return finish<typename std::invoke_result_t<Step>::value_type>(step);
    } else {
      const auto as_task = [&step]() -> Task<std::invoke_result_t<Step>> { co_return step(); };
      return run(as_task);
    }
  }

 private:
  template <typename T>
  static constexpr bool kIsTask = requires { typename T::executor_type; };

  template <typename T, typename Step>
  T finish(Step& step) {
    std::promise<T> result;
    std::future<T> future = result.get_future();
    spawn(executor(), fulfil(std::move(result), step));
    return future.get();
  }

  template <typename T, typename Step>
  static Task<> fulfil(std::promise<T> result, Step& step) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await step();
        result.set_value();
      } else {
        result.set_value(co_await step());
      }
    } catch (...) {
      result.set_exception(std::current_exception());
    }
  }

  Wakeup stop_;
  Runtime runtime_;
  std::jthread thread_;
};

}  // namespace dorvik::test
