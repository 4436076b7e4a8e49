// Keeps the signed-in account across runs: in the keyring, or in a private file when that fails.
// Safe on any thread; a call may block for some seconds on the keyring.
#pragma once

#include <optional>

#include "base/src/bytes.h"
#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::viewer {

Result<std::optional<Bytes>> load_stored_account(const Path& dir);
Result<> store_account(const Path& dir, ByteView account);
Result<> forget_stored_account(const Path& dir);

}  // namespace dorvik::viewer
