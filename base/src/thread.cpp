#include "base/src/thread.h"

#include <pthread.h>

namespace dorvik {

Result<std::jthread> start_thread(std::string name, std::move_only_function<void()> body) {
  constexpr std::size_t kLongestName = 15;
  try {
    return std::jthread([name = std::move(name), body = std::move(body)]() mutable {
      if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, kLongestName).c_str());
      body();
    });
  } catch (const std::system_error& error) {
    return os_failure(error.code().value());
  }
}

Result<> start_detached_thread(std::string name, std::move_only_function<void()> body) {
  auto thread = start_thread(std::move(name), std::move(body));
  if (!thread) return fail(thread);
  thread->detach();
  return {};
}

}  // namespace dorvik
