#include "app/src/instance.h"

#include "app/src/desktop.h"
#include "viewer/src/link.h"

namespace dorvik::app {

Result<std::optional<shared::InstanceGuard>> acquire_single_instance() {
  const auto dir = runtime_dir();
  if (!dir) return fail(dir);
  return shared::listen_single_instance(*dir, shared::kAppProgram);
}

Result<> hand_over_link(std::string_view link) {
  const auto dir = runtime_dir();
  if (!dir) return fail(dir);
  return shared::send_instance_message(*dir, shared::kAppProgram, link);
}

void spawn_handover_listener(shared::InstanceGuard guard, EventProxy proxy) {
  shared::spawn_instance_listener(std::move(guard), [proxy](std::string_view line) {
    event::HandedOver handed_over;
    if (viewer::is_pair_link(line)) handed_over.link = line;
    proxy.send(std::move(handed_over));
  });
}

}  // namespace dorvik::app
