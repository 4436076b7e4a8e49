// Starting other programs, above all the one that is installed beside this one. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::shared {

/// A started program that has not been waited for. It is never stopped.
struct Child {
  pid_t pid = 0;
};

/// Starts `name` from this executable's directory, or else from the search path, detached: in a
/// session of its own, with its standard streams on /dev/null.
Result<Child> start_sibling(std::string_view name, const std::vector<std::string>& arguments);

Result<> start_sibling_detached(std::string_view name, const std::vector<std::string>& arguments);

/// Starts a program from the search path, detached as a sibling is.
Result<Child> start_program(std::string_view name, const std::vector<std::string>& arguments);

/// Nothing while the child runs; once it has ended, whether it did so with status 0.
Result<std::optional<bool>> try_reap_child(Child child);

/// Waits for the child on a thread of its own, so that it never lingers as a zombie.
void reap_child_detached(Child child);

}  // namespace dorvik::shared
