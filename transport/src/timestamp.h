// Times as ngtcp2 counts them.
#pragma once

#include <ngtcp2/ngtcp2.h>

#include "base/src/clock.h"

namespace dorvik::transport {

constexpr ngtcp2_duration nanos(Duration duration) { return duration / 1ns; }

constexpr ngtcp2_tstamp timestamp(Instant instant) { return nanos(instant.time_since_epoch()); }

}  // namespace dorvik::transport
