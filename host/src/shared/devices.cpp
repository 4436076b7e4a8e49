#include "host/src/shared/devices.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <variant>

#include "base/src/clock.h"
#include "base/src/crypto.h"
#include "base/src/json.h"
#include "base/src/log.h"
#include "base/src/text.h"
#include "base/src/thread.h"
#include "host/src/shared/store.h"

namespace dorvik::shared {
namespace {

const Logger kLog("dorvik_host::store");

double reference_seconds() {
  constexpr double kUnixSecondsIn2001 = 978'307'200;
  return static_cast<double>(now_unix_micros()) / 1e6 - kUnixSecondsIn2001;
}

Result<> save_list(const Path& file, const std::vector<ApprovedDevice>& devices) {
  Json list = Json::array();
  for (const auto& device : devices) {
    Json entry{{"nodeID", device.node_id}, {"name", device.name}};
    if (device.last_connected) entry["lastConnected"] = *device.last_connected;
    list.push_back(std::move(entry));
  }
  return write_atomically(file, bytes_of(json_text(list)));
}

Result<std::vector<ApprovedDevice>> read_approved_devices(const Path& file) {
  const auto contents = read_file_if_exists(file);
  if (!contents) return fail(contents);
  if (!*contents) return {};
  return parse_approved_devices(chars_of(**contents));
}

/// Adds or replaces the device, and keeps the list in the order of the names.
void with_device(std::vector<ApprovedDevice>& devices, const ApprovedDevice& device) {
  std::erase_if(devices, [&](const auto& old) { return old.node_id == device.node_id; });
  devices.push_back(device);
  std::ranges::stable_sort(devices, {}, [](const auto& entry) { return to_lower(entry.name); });
}

}  // namespace

Result<proto::DeviceId> load_device_id(const Path& dir) {
  const Path file = dir / "device-id.bin";
  const auto contents = read_file_if_exists(file);
  if (!contents) return fail(contents);
  if (*contents) return check_key_size<16>(**contents, file.native());

  auto id = random_bytes<16>();
  if (!id) return id;
  // The version and variant bits of a random UUID.
  (*id)[6] = ((*id)[6] & 0x0F) | 0x40;
  (*id)[8] = ((*id)[8] & 0x3F) | 0x80;
  if (const auto written = write_atomically(file, *id); !written) return fail(written);
  return id;
}

Result<std::vector<ApprovedDevice>> parse_approved_devices(std::string_view text) {
  const auto list = parse_json(text);
  if (!list) return fail(list);
  if (!list->is_array()) return wrong_json_type(*list, "a sequence");
  std::vector<ApprovedDevice> devices;
  for (const Json& entry : *list) {
    JsonRecord record(entry, "struct ApprovedDevice");
    auto device = record.finish(ApprovedDevice{
        .node_id = record.required<std::string>("nodeID"),
        .name = record.required<std::string>("name"),
        .last_connected = record.optional<double>("lastConnected"),
    });
    if (!device) return fail(device);
    devices.push_back(std::move(*device));
  }
  return devices;
}

/// The saves, written in the order they came, one at a time and never under the mutex. The thread
/// writes them from the first save on; once it could not start, or has been told to end, whoever
/// saves while nobody is writing writes all that is queued.
struct ApprovedFile::State : std::enable_shared_from_this<State> {
  struct Job {
    ApprovedSnapshot snapshot;
    std::move_only_function<void(const Result<>&)> done;
  };
  /// Before the first save, which starts the thread.
  struct Unstarted {};
  /// The thread could not start, or has been told to end.
  struct ByCallers {};

  explicit State(Path path) : path(std::move(path)) {}

  void add(Job job) {
    std::unique_lock lock(mutex);
    if (std::holds_alternative<Unstarted>(writer)) start_writing();
    jobs.push_back(std::move(job));
    if (writing) {
      changed.notify_one();
    } else {
      writing = true;
      write_jobs(lock);
    }
  }

  /// Expects the mutex to be held.
  void start_writing() {
    auto started = dorvik::start_thread("store", [state = shared_from_this()] { state->run(); });
    if (!started) {
      kLog.error("the approved devices are saved on the caller's thread: {}", started.error());
      writer = ByCallers{};
      return;
    }
    writer = std::move(*started);
    writing = true;
  }

  /// Told to end when its handle is taken out of `writer`.
  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [this] { return !jobs.empty() || !has_thread(); });
      if (jobs.empty()) break;
      write_next(lock);
    }
    writing = false;
    idle.notify_all();
  }

  /// On a caller's thread: all that is queued, including what others queue meanwhile.
  void write_jobs(std::unique_lock<std::mutex>& lock) {
    while (!jobs.empty()) write_next(lock);
    writing = false;
    idle.notify_all();
  }

  /// Writes the first job with the mutex released.
  void write_next(std::unique_lock<std::mutex>& lock) {
    {
      Job job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job.done(write(job.snapshot));
      // Gone before the lock is taken again: what it holds may hold the file.
    }
    lock.lock();
  }

  /// Only by the one who is writing.
  Result<> write(const ApprovedSnapshot& snapshot) {
    if (snapshot.number <= written) return {};
    auto saved = save_list(path, snapshot.devices);
    if (saved) written = snapshot.number;
    return saved;
  }

  bool finish(Instant deadline) {
    std::unique_lock lock(mutex);
    std::jthread thread = end_thread();
    const bool done = idle.wait_until(lock, deadline, [this] { return !writing; });
    lock.unlock();
    // All that is left for it is to return, unless it is stuck.
    if (thread.joinable() && done) thread.join();
    if (thread.joinable()) thread.detach();
    return done;
  }

  /// Once nobody can save any more. May be on the thread itself.
  void let_go() {
    const std::lock_guard lock(mutex);
    if (std::jthread thread = end_thread(); thread.joinable()) thread.detach();
  }

  /// Expects the mutex to be held. The handle of the thread, if there is one, which ends once it
  /// has written what it was given.
  std::jthread end_thread() {
    std::jthread thread;
    if (auto* running = std::get_if<std::jthread>(&writer)) thread = std::move(*running);
    writer = ByCallers{};
    changed.notify_one();
    return thread;
  }

  bool has_thread() const { return std::holds_alternative<std::jthread>(writer); }

  const Path path;
  std::mutex mutex;
  std::condition_variable changed;
  std::condition_variable idle;
  std::deque<Job> jobs;
  std::variant<Unstarted, std::jthread, ByCallers> writer;
  /// Somebody takes the jobs, and will take those queued meanwhile: the thread until it has been
  /// told to end and has none left, or a caller until none are left.
  bool writing = false;
  /// The number of the last snapshot on disk.
  std::uint64_t written = 0;
};

/// Lets the thread end, after what it was given, once the last copy of the file is gone.
struct ApprovedFile::Writer {
  ~Writer() { state->let_go(); }

  std::shared_ptr<State> state;
};

ApprovedFile::ApprovedFile(Path path)
    : writer_(std::make_shared<Writer>(std::make_shared<State>(std::move(path)))) {}

bool ApprovedFile::finish(Instant deadline) const { return writer_->state->finish(deadline); }

Result<> ApprovedFile::save(ApprovedSnapshot snapshot) const {
  std::promise<Result<>> promise;
  auto saved = promise.get_future();
  writer_->state->add(
      {std::move(snapshot), [&promise](const Result<>& done) { promise.set_value(done); }});
  return saved.get();
}

void ApprovedFile::save_then(ApprovedSnapshot snapshot,
                             std::move_only_function<void(const Result<>&)> done) const {
  writer_->state->add({std::move(snapshot), std::move(done)});
}

void ApprovedFile::save_later(ApprovedSnapshot snapshot,
                              std::function<void(const Error&)> on_failure) const {
  writer_->state->add(
      {std::move(snapshot), [on_failure = std::move(on_failure)](const Result<>& done) {
         if (!done) on_failure(done.error());
       }});
}

ApprovedSnapshot ApprovedStore::begin_approval(const std::string& node_id,
                                               const std::string& name) {
  approvals_.push_back({changes_ + 1, {node_id, name, reference_seconds()}});
  return next_snapshot(devices_);
}

std::optional<ApprovedSnapshot> ApprovedStore::end_approval(std::uint64_t number, bool saved) {
  const auto approval = std::ranges::find(approvals_, number, &Approval::number);
  if (approval == approvals_.end()) return std::nullopt;
  const ApprovedDevice device = std::move(approval->device);
  approvals_.erase(approval);
  if (saved) {
    with_device(devices_, device);
    return std::nullopt;
  }
  if (changes_ == number) return std::nullopt;
  return next_snapshot(devices_);
}

std::optional<ApprovedSnapshot> ApprovedStore::forget_approvals() {
  if (approvals_.empty()) return std::nullopt;
  approvals_.clear();
  return next_snapshot(devices_);
}

std::optional<ApprovedSnapshot> ApprovedStore::touch_approved_device(std::string_view node_id) {
  const auto device = std::ranges::find(devices_, node_id, &ApprovedDevice::node_id);
  if (device == devices_.end()) return std::nullopt;
  device->last_connected = reference_seconds();
  return next_snapshot(devices_);
}

ApprovedSnapshot ApprovedStore::forget_approved_device(std::string node_id) {
  std::erase_if(devices_, [&](const auto& device) { return device.node_id == node_id; });
  return next_snapshot(devices_);
}

ApprovedSnapshot ApprovedStore::next_snapshot(std::vector<ApprovedDevice> devices) {
  for (const Approval& approval : approvals_) with_device(devices, approval.device);
  return {++changes_, std::move(devices)};
}

ApprovedStore load_approved_devices(const Path& dir) {
  const Path file = dir / "approved-devices.json";
  auto devices = read_approved_devices(file);
  if (devices) return {file, std::move(*devices)};
  kLog.error("approved devices unreadable, starting with none: {}", devices.error());
  return {file, {}};
}

bool pair_requests_allowed(const Path& dir) {
  return !file_exists(dir / "pair-requests.off").value_or(false);
}

}  // namespace dorvik::shared
