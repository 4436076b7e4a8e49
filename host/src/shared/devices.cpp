#include "host/src/shared/devices.h"

#include <algorithm>
#include <mutex>

#include "base/src/clock.h"
#include "base/src/crypto.h"
#include "base/src/json.h"
#include "base/src/log.h"
#include "base/src/text.h"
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

struct ApprovedFile::State {
  const Path path;
  std::mutex mutex;
  std::uint64_t written = 0;
};

ApprovedFile::ApprovedFile(Path path) : state_(std::make_shared<State>(std::move(path))) {}

Result<> ApprovedFile::save(const ApprovedSnapshot& snapshot) const {
  const std::lock_guard lock(state_->mutex);
  if (snapshot.number <= state_->written) return {};
  auto saved = save_list(state_->path, snapshot.devices);
  if (saved) state_->written = snapshot.number;
  return saved;
}

Result<> ApprovedStore::approve_device(const std::string& node_id, const std::string& name) {
  auto devices = devices_;
  std::erase_if(devices, [&](const auto& device) { return device.node_id == node_id; });
  devices.push_back({node_id, name, reference_seconds()});
  std::ranges::stable_sort(devices, {}, [](const auto& device) { return to_lower(device.name); });
  auto snapshot = next_snapshot(std::move(devices));
  auto saved = file_.save(snapshot);
  if (saved) adopt(std::move(snapshot));
  return saved;
}

std::optional<ApprovedSnapshot> ApprovedStore::touch_approved_device(std::string_view node_id) {
  auto devices = devices_;
  const auto device = std::ranges::find(devices, node_id, &ApprovedDevice::node_id);
  if (device == devices.end()) return std::nullopt;
  device->last_connected = reference_seconds();
  auto snapshot = next_snapshot(std::move(devices));
  adopt(snapshot);
  return snapshot;
}

ApprovedSnapshot ApprovedStore::forget_approved_device(std::string node_id) {
  auto devices = devices_;
  std::erase_if(devices, [&](const auto& device) { return device.node_id == node_id; });
  auto snapshot = next_snapshot(std::move(devices));
  adopt(snapshot);
  return snapshot;
}

void ApprovedStore::adopt(ApprovedSnapshot snapshot) {
  devices_ = std::move(snapshot.devices);
  changes_ = snapshot.number;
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
