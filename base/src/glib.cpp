#include "base/src/glib.h"

namespace dorvik {

void post_to_main(std::move_only_function<void()> job, int priority) {
  using Job = decltype(job);
  g_idle_add_full(
      priority,
      [](gpointer posted) -> gboolean {
        (*static_cast<Job*>(posted))();
        return G_SOURCE_REMOVE;
      },
      new Job(std::move(job)), [](gpointer posted) { delete static_cast<Job*>(posted); });
}

}  // namespace dorvik
