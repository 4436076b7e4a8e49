// What every fuzzer is made of: its entry point, its checks, and a reader for its input.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "base/src/bytes.h"
#include "base/src/os.h"

namespace dorvik::fuzz {

/// Each fuzzer defines this. It is called with every input, on one thread.
void run(ByteView input);

/// Aborts, which libFuzzer takes for a finding, unless the `rule` holds.
void check(bool holds, std::string_view rule,
           std::source_location where = std::source_location::current());

/// A folder of this process's own, emptied by each call.
const Path& empty_folder();

/// Hands out an input from its front. Past its end there are only zeros and empty pieces.
///
/// The fuzzers of state machines read it as a script whose steps are letters, so that their seeds
/// can be read and written by hand.
class Script {
 public:
  explicit Script(ByteView input) : rest_(input) {}

  bool finished() const { return rest_.empty(); }

  std::uint8_t byte() {
    const ByteView one = take(1);
    return one.empty() ? 0 : one.front();
  }

  /// Below `count`; a digit stands for itself.
  std::uint8_t choice(unsigned count) { return static_cast<std::uint8_t>(byte() - '0') % count; }

  /// A length byte, and that many bytes.
  ByteView piece() { return take(byte()); }

  ByteView take(std::size_t count) {
    const ByteView taken = rest_.first(std::min(count, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return taken;
  }

 private:
  ByteView rest_;
};

}  // namespace dorvik::fuzz
