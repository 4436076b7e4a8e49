// The files that the programs keep, whatever has become of them. Each input is tried as each file.
#include "app/src/account/records.h"
#include "base/src/json.h"
#include "fuzz/fuzzer.h"
#include "host/src/shared/devices.h"
#include "host/src/shared/onboarding.h"
#include "host/src/shared/store.h"
#include "viewer/src/hosts.h"

namespace dorvik::fuzz {
namespace {

constexpr auto kNewId = "new";

const Path& folder_with(const char* file, ByteView contents) {
  const Path& folder = empty_folder();
  check(shared::write_atomically(folder / file, contents).has_value(), "a file can be written");
  return folder;
}

void check_json(std::string_view text) {
  const auto json = parse_json(text);
  if (!json) return;
  const auto again = parse_json(json_text(*json));
  check(again && *again == *json, "JSON reads as it was written");
}

void check_approved_devices(ByteView contents) {
  if (!shared::parse_approved_devices(chars_of(contents))) return;
  const Path& folder = folder_with("approved-devices.json", contents);
  shared::ApprovedStore store = shared::load_approved_devices(folder);
  const auto before = store.devices();
  const shared::ApprovedSnapshot approval = store.begin_approval(kNewId, "Tablet");
  const bool saved = store.file().save(approval).has_value();
  store.end_approval(approval.number, saved);
  check(saved, "a device can be approved");

  const auto after = shared::load_approved_devices(folder).devices();
  check(after == store.devices(), "the devices read as they were written");
  for (const shared::ApprovedDevice& device : before) {
    check(device.node_id == kNewId || std::ranges::count(after, device) > 0, "no device is lost");
  }
}

void check_paired_hosts(ByteView contents) {
  const Path& folder = folder_with("paired-hosts.json", contents);
  const auto before = viewer::load_paired_hosts(folder);
  const viewer::PairedHost host{"Study PC", kNewId, "ticket"};
  check(viewer::save_paired_host(folder, host).has_value(), "a host can be saved, whatever was");

  auto expected = before.value_or(std::vector<viewer::PairedHost>());
  std::erase_if(expected, [](const auto& old) { return old.node_id == kNewId; });
  expected.insert(expected.begin(), host);
  check(viewer::load_paired_hosts_lenient(folder) == expected, "no host is lost");
  if (before) return;
  const auto kept = read_file(folder / "paired-hosts.json.bad");
  check(kept && std::ranges::equal(*kept, contents), "an unreadable list is kept as it was");
}

void check_progress(std::string_view text) {
  const auto progress = shared::parse_progress(text);
  if (!progress) return;
  const auto again = shared::parse_progress(shared::serialize_progress(*progress));
  check(again && *again == *progress, "the progress reads as it was written");
}

void check_account(std::string_view text) {
  const auto account = app::parse_stored_account(text);
  if (!account) return;
  check(app::parse_stored_account(app::stored_account_json(*account)) == account,
        "the account reads as it was written");
  check(account->access_token.empty() && app::is_due(*account, 0), "it must be refreshed first");
}

}  // namespace

void run(ByteView input) {
  check_json(chars_of(input));
  check_approved_devices(input);
  check_paired_hosts(input);
  check_progress(chars_of(input));
  check_account(chars_of(input));
}

}  // namespace dorvik::fuzz
