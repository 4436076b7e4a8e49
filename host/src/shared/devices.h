// This program's device id, and the devices that may connect to the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/clock.h"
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

/// What the approved-device file is to hold, numbered in the order of the changes.
struct ApprovedSnapshot {
  std::uint64_t number = 0;
  std::vector<ApprovedDevice> devices;
};

/// The approved-device file, which a thread of its own writes from the first save on. Copies are
/// the same file; the thread ends when they are all gone, or when it is finished. No save is ever
/// written under a lock that another save or `finish` waits for. Safe on any thread.
class ApprovedFile {
 public:
  explicit ApprovedFile(Path path);

  // A snapshot is written unless a later one has been, so that saves made outside the store's
  // guard, from any thread, still end with the latest list.

  /// Waits for the write.
  Result<> save(ApprovedSnapshot snapshot) const;
  /// Returns at once; `on_failure` is called on the writing thread.
  void save_later(ApprovedSnapshot snapshot, std::function<void(const Error&)> on_failure) const;
  /// Returns at once; `done` is given the write's result on the writing thread.
  void save_then(ApprovedSnapshot snapshot,
                 std::move_only_function<void(const Result<>&)> done) const;

  /// For the end of the run: has the thread write all that it has been given and end, and waits
  /// for that until `deadline`. False when it is still writing then. A later save is written on
  /// the thread that makes it, unless another is writing, which then writes it too.
  bool finish(Instant deadline) const;

 private:
  struct State;
  struct Writer;
  std::shared_ptr<Writer> writer_;
};

/// The approved devices and their file. Its owner guards it, but for `file`.
class ApprovedStore {
 public:
  ApprovedStore(Path file, std::vector<ApprovedDevice> devices)
      : file_(std::move(file)), devices_(std::move(devices)) {}

  const std::vector<ApprovedDevice>& devices() const { return devices_; }
  const ApprovedFile& file() const { return file_; }

  // Adds or replaces a device in two steps, so that the caller need not wait for the disk. The
  // device is in every snapshot from the first step on, but in `devices` only once its own has been
  // saved; nothing changes unless the file could be written.

  /// Gives what to save.
  ApprovedSnapshot begin_approval(const std::string& node_id, const std::string& name);
  /// With the result of saving the snapshot that `begin_approval` gave. When the device is refused
  /// after a later snapshot has held it, gives the list without it, to be saved again.
  std::optional<ApprovedSnapshot> end_approval(std::uint64_t number, bool saved);
  /// Drops the approvals still being saved, which then approve nobody. Nothing to save without any.
  std::optional<ApprovedSnapshot> forget_approvals();

  // These change the list at once, and give what to save, which the caller may do later.

  /// Notes that the device has just connected. Nothing to save for an unknown device.
  std::optional<ApprovedSnapshot> touch_approved_device(std::string_view node_id);
  /// The device is forgotten for this run even when the file cannot be written.
  ApprovedSnapshot forget_approved_device(std::string node_id);

 private:
  struct Approval {
    std::uint64_t number;
    ApprovedDevice device;
  };

  /// Numbers the change, and adds the approvals still being saved.
  ApprovedSnapshot next_snapshot(std::vector<ApprovedDevice> devices);

  ApprovedFile file_;
  std::vector<ApprovedDevice> devices_;
  /// In the order they were begun.
  std::vector<Approval> approvals_;
  std::uint64_t changes_ = 0;
};

/// An unreadable file is logged and gives an empty list.
ApprovedStore load_approved_devices(const Path& dir);

/// False when the user has switched pairing by code off, with a file named "pair-requests.off".
bool pair_requests_allowed(const Path& dir);

}  // namespace dorvik::shared
