// This program's device id, and the devices that may connect to the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/os.h"
#include "base/src/result.h"
#include "proto/src/message.h"

namespace dorvik::shared {

/// Made on first use and then kept for good; a damaged file is an error, never replaced.
Result<proto::DeviceId> load_device_id(const Path& dir);

struct ApprovedDevice {
  std::string node_id;
  std::string name;
  /// Seconds since 2001-01-01 00:00:00 UTC.
  std::optional<double> last_connected;

  bool operator==(const ApprovedDevice&) const = default;
};

Result<std::vector<ApprovedDevice>> parse_approved_devices(std::string_view text);

/// The approved devices and their file. Its owner guards it.
class ApprovedStore {
 public:
  ApprovedStore(Path file, std::vector<ApprovedDevice> devices)
      : file_(std::move(file)), devices_(std::move(devices)) {}

  const std::vector<ApprovedDevice>& devices() const { return devices_; }

  /// Adds or replaces the device. Nothing changes unless the file could be written.
  Result<> approve_device(const std::string& node_id, const std::string& name);

  /// Notes that the device has just connected.
  Result<> touch_approved_device(std::string_view node_id);

  /// The device is forgotten for this run even when the file cannot be written.
  Result<> forget_approved_device(std::string node_id);

 private:
  Result<> replace_approved_devices(std::vector<ApprovedDevice> devices);

  Path file_;
  std::vector<ApprovedDevice> devices_;
};

/// An unreadable file is logged and gives an empty list.
ApprovedStore load_approved_devices(const Path& dir);

/// False when the user has switched pairing by code off, with a file named "pair-requests.off".
bool pair_requests_allowed(const Path& dir);

}  // namespace dorvik::shared
