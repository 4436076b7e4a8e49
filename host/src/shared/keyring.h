// Secrets in the user's keyring, through the Secret Service. Safe on any thread. No call unlocks
// anything or shows a prompt, and each gives up after 5 seconds.
#pragma once

#include <optional>
#include <string>

#include "base/src/bytes.h"
#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::shared {

/// Names one item. Items of different directories never collide.
struct KeyringItem {
  KeyringItem(std::string application, std::string label_word, const Path& directory);

  std::string application;
  /// What the secret is, for the label that the user sees.
  std::string label_word;
  std::string directory;
};

/// The item's secret, or nothing when there is no such item.
Result<std::optional<Bytes>> keyring_call(const KeyringItem& item);

/// Creates the item in the default collection, or replaces it.
Result<> keyring_store_call(const KeyringItem& item, ByteView secret);

/// Deletes every matching item, or none of them when one is locked.
Result<> keyring_delete_call(const KeyringItem& item);

/// Stores the secret, reads it back and only then writes the marker file, which tells a later
/// start that a silent keyring is hiding something. `noun` names the secret in the error.
Result<> keep_in_keyring(const KeyringItem& item, ByteView secret, const Path& marker,
                         std::string_view noun);

}  // namespace dorvik::shared
