#include "viewer/src/account_store.h"

#include "base/src/log.h"
#include "host/src/shared/keyring.h"
#include "host/src/shared/store.h"

namespace dorvik::viewer {
namespace {

const Logger kLog("dorvik_host::store");

/// While this exists it is the account, whatever the keyring holds.
constexpr auto kAccountFile = "account.bin";
/// While this exists the keyring may hold an account.
constexpr auto kMarkerFile = "account.secret-service";

shared::KeyringItem account_item(const Path& dir) { return {"dorvik-account", "account", dir}; }

}  // namespace

Result<std::optional<Bytes>> load_stored_account(const Path& dir) {
  auto in_file = shared::read_file_if_exists(dir / kAccountFile);
  if (!in_file || *in_file) return in_file;
  const auto marked = shared::file_exists(dir / kMarkerFile);
  if (!marked) return fail(marked);
  if (!*marked) return std::nullopt;
  return shared::keyring_call(account_item(dir));
}

Result<> store_account(const Path& dir, ByteView account) {
  const auto kept =
      shared::keep_in_keyring(account_item(dir), account, dir / kMarkerFile, "account");
  if (kept) return shared::remove_file_if_exists(dir / kAccountFile);
  kLog.warn("the account goes to a file, the Secret Service failed: {}", kept.error());
  return shared::write_atomically(dir / kAccountFile, account);
}

Result<> forget_stored_account(const Path& dir) {
  if (auto removed = shared::remove_file_if_exists(dir / kAccountFile); !removed) return removed;
  const auto marked = shared::file_exists(dir / kMarkerFile);
  if (!marked) return fail(marked);
  if (!*marked) return {};
  if (auto deleted = shared::keyring_delete_call(account_item(dir)); !deleted) return deleted;
  return shared::remove_file_if_exists(dir / kMarkerFile);
}

}  // namespace dorvik::viewer
