#include "host/src/session/displays.h"

#include <condition_variable>
#include <mutex>

#include "base/src/thread.h"
#include "host/src/session/log.h"

namespace dorvik::host {

struct DisplayLister::Shared {
  const Provider provider;
  std::mutex mutex;
  std::condition_variable asked;
  bool wanted = false;
  bool stopping = false;
  std::vector<proto::DisplayInfo> latest;
};

DisplayLister::DisplayLister(Provider provider)
    : shared_(std::make_shared<Shared>(std::move(provider))) {
  shared_->latest = shared_->provider();
  const auto started =
      start_detached_thread("displays", [shared = shared_] { look_when_asked(shared); });
  if (!started) kSessionLog.error("the display list stays as it is: {}", started.error());
}

DisplayLister::~DisplayLister() {
  const std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->asked.notify_one();
}

std::vector<proto::DisplayInfo> DisplayLister::latest() const {
  const std::lock_guard lock(shared_->mutex);
  shared_->wanted = true;
  shared_->asked.notify_one();
  return shared_->latest;
}

void DisplayLister::look_when_asked(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  while (true) {
    shared->asked.wait(lock, [&] { return shared->wanted || shared->stopping; });
    if (shared->stopping) return;
    shared->wanted = false;
    lock.unlock();
    auto displays = shared->provider();
    lock.lock();
    shared->latest = std::move(displays);
  }
}

}  // namespace dorvik::host
