#include "host/src/shared/secret_key.h"

#include <algorithm>

#include <fcntl.h>

#include "base/src/crypto.h"
#include "base/src/log.h"
#include "base/src/overloaded.h"
#include "host/src/shared/keyring.h"
#include "host/src/shared/store.h"

namespace dorvik::shared {
namespace {

const Logger kLog("dorvik_host::store");

using Key = ByteArray<32>;

struct Ready {
  Key key;
};
/// The key is in the file, and the keyring works.
struct MoveToKeyring {
  Key key;
};
/// The keyring holds the same key as the file.
struct DropFile {
  Key key;
};
struct Missing {};
using KeyLookup = std::variant<Ready, MoveToKeyring, DropFile, Missing>;

/// Where the key of one directory may be.
struct Places {
  KeyringItem item;
  Path file;
  Path marker;
};

void warn_stays_in_file(const Error& error) {
  kLog.warn("the secret key stays in a file, the Secret Service failed: {}", error);
}

Result<KeyLookup> lookup_without_file(const Places& places) {
  const auto marked = file_exists(places.marker);
  if (!marked) return fail(marked);
  if (!*marked) return Missing{};

  const auto secret = keyring_call(places.item);
  if (!secret) {
    return fail(secret.error().kind,
                "the Secret Service holds the secret key for {}, but {}. Unlock your keyring (for "
                "example by logging in to the desktop) and start again",
                places.item.directory, secret.error());
  }
  if (!*secret) {
    return fail(std::errc::no_such_file_or_directory,
                "the Secret Service no longer holds the secret key for {}. To accept a new "
                "identity and pair every device again, delete {}",
                places.item.directory, places.marker.native());
  }
  const auto key = check_key_size<32>(**secret, "the Secret Service");
  if (!key) return fail(key);
  return Ready{*key};
}

Result<KeyLookup> lookup_beside_file(const Places& places, const Key& key) {
  const auto secret = keyring_call(places.item);
  if (!secret) {
    warn_stays_in_file(secret.error());
    return Ready{key};
  }
  const auto marked = file_exists(places.marker);
  if (!marked) return fail(marked);
  if (!*marked || !*secret) return MoveToKeyring{key};
  if (std::ranges::equal(**secret, key)) return DropFile{key};
  kLog.warn(
      "{} and the Secret Service hold different secret keys; using the file's and leaving both. "
      "Delete the one to give up (the file, or the Secret Service item and {}).",
      places.file.native(), places.marker.native());
  return Ready{key};
}

Result<KeyLookup> lookup_secret_key(const Places& places) {
  const auto contents = read_file_if_exists(places.file);
  if (!contents) return fail(contents);
  if (!*contents) return lookup_without_file(places);
  const auto key = check_key_size<32>(**contents, places.file.native());
  if (!key) return fail(key);
  return lookup_beside_file(places, *key);
}

bool store_secret_key_in_keyring(const Places& places, const Key& key) {
  const auto kept = keep_in_keyring(places.item, key, places.marker, "key");
  if (!kept) warn_stays_in_file(kept.error());
  return kept.has_value();
}

void remove_key_file(const Path& file) {
  if (const auto removed = remove_file_if_exists(file); !removed) {
    kLog.warn("the secret key is in the Secret Service, but {}: {}", file.native(),
              removed.error());
  }
}

Result<Key> make_secret_key(const Places& places) {
  auto key = random_32_bytes();
  if (!key || store_secret_key_in_keyring(places, *key)) return key;
  if (const auto written = write_atomically(places.file, *key); !written) return fail(written);
  return key;
}

/// Keeps two processes from both making or moving a key, where the file system allows.
Fd lock_secret_key(const Path& dir) {
  const Path path = dir / "secret-key.lock";
  const auto created = create_private_dir(dir);
  auto lock = created ? lock_file(path, O_TRUNC, 0600) : fail(created);
  if (lock) return std::move(*lock);
  kLog.warn("going on without the lock {}: {}", path.native(), lock.error());
  return {};
}

}  // namespace

Result<Key> load_secret_key(const Path& dir) {
  const Places places{
      .item = KeyringItem("dorvik", "secret key", dir),
      .file = dir / "secret-key.bin",
      .marker = dir / "secret-key.secret-service",
  };
  const auto unlocked = lookup_secret_key(places);
  if (!unlocked) return fail(unlocked);
  if (const auto* ready = std::get_if<Ready>(&*unlocked)) return ready->key;

  const Fd lock = lock_secret_key(dir);
  const auto lookup = lookup_secret_key(places);
  if (!lookup) return fail(lookup);
  return match(
      *lookup, [](const Ready& found) -> Result<Key> { return found.key; },
      [&](const MoveToKeyring& found) -> Result<Key> {
        if (store_secret_key_in_keyring(places, found.key)) remove_key_file(places.file);
        return found.key;
      },
      [&](const DropFile& found) -> Result<Key> {
        remove_key_file(places.file);
        return found.key;
      },
      [&](Missing) { return make_secret_key(places); });
}

}  // namespace dorvik::shared
