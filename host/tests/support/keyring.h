// A real gnome-keyring on a session bus of its own, which the process uses while this exists.
#pragma once

#include <optional>

#include "base/tests/support/support.h"

namespace dorvik::test {

class Keyring {
 public:
  Keyring();

  /// Starts the daemon with its default collection unlocked.
  void start();
  void stop() { daemon_.reset(); }
  void lock();
  /// The daemon stays on the bus but answers nothing.
  void freeze();

  /// The labels of the items whose attribute "application" has that value, a line each.
  std::string labels(std::string_view application);

 private:
  TempDir home_;
  ScopedEnv data_home_;
  ScopedEnv runtime_dir_;
  Process bus_;
  ScopedEnv bus_address_;
  std::optional<Process> daemon_;
};

}  // namespace dorvik::test
