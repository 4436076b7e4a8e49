#include "host/src/session/displays.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/src/thread.h"
#include "host/src/session/log.h"

namespace dorvik::host {

struct DisplayLister::Shared {
  const Provider provider;
  std::mutex mutex;
  std::condition_variable asked;
  /// From the first request on.
  std::jthread thread;
  bool started = false;
  bool wanted = false;
  bool looking = false;
  bool stopping = false;
  std::vector<proto::DisplayInfo> latest;
};

DisplayLister::DisplayLister(Provider provider)
    : shared_(std::make_shared<Shared>(std::move(provider))) {
  shared_->latest = shared_->provider();
}

DisplayLister::~DisplayLister() {
  // Joined once unlocked, when it has only to return.
  std::jthread thread;
  const std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->asked.notify_one();
  thread = std::move(shared_->thread);
  if (shared_->looking && thread.joinable()) thread.detach();
}

std::vector<proto::DisplayInfo> DisplayLister::latest() const {
  const std::lock_guard lock(shared_->mutex);
  if (!std::exchange(shared_->started, true)) start_looking(shared_);
  shared_->wanted = true;
  shared_->asked.notify_one();
  return shared_->latest;
}

void DisplayLister::start_looking(const std::shared_ptr<Shared>& shared) {
  auto started = start_thread("displays", [shared] { look_when_asked(shared); });
  if (!started) kSessionLog.error("the display list stays as it is: {}", started.error());
  if (started) shared->thread = std::move(*started);
}

void DisplayLister::look_when_asked(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  while (true) {
    shared->asked.wait(lock, [&] { return shared->wanted || shared->stopping; });
    if (shared->stopping) return;
    shared->wanted = false;
    shared->looking = true;
    lock.unlock();
    auto displays = shared->provider();
    lock.lock();
    shared->looking = false;
    shared->latest = std::move(displays);
  }
}

}  // namespace dorvik::host
