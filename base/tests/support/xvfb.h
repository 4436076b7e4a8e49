// A real X server for a test.
#pragma once

#include <string>
#include <vector>

#include "base/tests/support/support.h"

namespace dorvik::test {

/// Ready once constructed, and `DISPLAY` names it for as long as it lives.
class Xvfb {
 public:
  /// `screen` is width, height and depth. `options` are such as {"-extension", "DAMAGE"}, which
  /// leaves that extension out.
  explicit Xvfb(const std::string& screen = "640x480x24",
                const std::vector<std::string>& options = {});

  /// To no more than the size it started with.
  void resize(unsigned width, unsigned height);

  /// Ends the server without a word to its clients.
  void kill();

 private:
  Process server_;
  ScopedEnv display_;
};

}  // namespace dorvik::test
