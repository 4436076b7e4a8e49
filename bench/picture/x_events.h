// Waiting for an X server.
#pragma once

#include <poll.h>

#include "base/src/clock.h"
#include "base/tests/support/support.h"
#include "host/src/x11/display.h"

namespace dorvik::bench {

/// Sends what has been asked, and waits for an event. Null once the deadline has passed.
inline host::XEvent next_event(const host::XDisplay& display, Instant deadline) {
  while (true) {
    test::must(display.flush());
    if (auto event = display.next_event()) return event;
    const Duration left = deadline - Clock::now();
    if (left <= Duration::zero()) return nullptr;
    pollfd socket{.fd = xcb_get_file_descriptor(display.connection()), .events = POLLIN};
    const timespec limit{.tv_sec = left / 1s, .tv_nsec = left % 1s / 1ns};
    ppoll(&socket, 1, &limit, nullptr);
  }
}

}  // namespace dorvik::bench
