// Named threads.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "base/src/result.h"

namespace dorvik {

/// The kernel shows the first 15 bytes of the name; an empty one leaves the thread unnamed.
Result<std::jthread> start_thread(std::string name, std::move_only_function<void()> body);

/// A thread that nobody waits for: it owns all it uses.
Result<> start_detached_thread(std::string name, std::move_only_function<void()> body);

}  // namespace dorvik
