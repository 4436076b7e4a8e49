// A program's identity: the secret key behind its node id. Safe on any thread; it may block for
// some seconds on the keyring.
#pragma once

#include "base/src/bytes.h"
#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::shared {

/// The Ed25519 seed that belongs to `dir`, made on first use. It is kept in the keyring when that
/// works and in a private file otherwise. A key that exists but cannot be read is never replaced:
/// every device would have to pair again.
Result<ByteArray<32>> load_secret_key(const Path& dir);

}  // namespace dorvik::shared
