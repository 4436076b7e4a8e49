// A stream shaped like video, on loopback: 40 Mbit/s in 60 bursts a second, for 10 s.
#pragma once

#include <string_view>
#include <vector>

#include "base/src/clock.h"
#include "base/src/url.h"

namespace dorvik::bench {

/// Streams from an endpoint on a thread of its own to one on this thread, and prints how it went.
/// Returns the median time of a burst, in milliseconds.
double stream(std::string_view title, const std::vector<Url>& relays = {});

struct ThreadUsage {
  Duration processor;
  long sleeps;
};

ThreadUsage thread_usage();

}  // namespace dorvik::bench
