#include "base/src/glib.h"

#include <atomic>

namespace dorvik {
namespace {

/// GLib orders a posted job after its posting too, but with locks that ThreadSanitizer cannot see.
std::atomic<unsigned> jobs_posted;

}  // namespace

void post_to_main(std::move_only_function<void()> job, int priority) {
  using Job = decltype(job);
  auto* held = new Job(std::move(job));
  jobs_posted.fetch_add(1, std::memory_order_release);
  g_idle_add_full(
      priority,
      [](gpointer posted) -> gboolean {
        jobs_posted.load(std::memory_order_acquire);
        (*static_cast<Job*>(posted))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer posted) { delete static_cast<Job*>(posted); });
}

}  // namespace dorvik
