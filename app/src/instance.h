// One app per user: a second start hands its link to the running one. Safe on any thread.
#pragma once

#include <optional>
#include <string_view>

#include "app/src/events.h"
#include "host/src/shared/instance.h"

namespace dorvik::app {

/// Nothing when another app runs.
Result<std::optional<shared::InstanceGuard>> acquire_single_instance();

/// An empty `link` only brings the running app to the front.
Result<> hand_over_link(std::string_view link);

/// Posts `HandedOver` for each later start, for the rest of the process's life.
void spawn_handover_listener(shared::InstanceGuard guard, EventProxy proxy);

}  // namespace dorvik::app
