// Where the programs keep their files, and how they write them. Safe on any thread; writes to one
// file are serialised by its owner.
#pragma once

#include <optional>
#include <string_view>

#include "base/src/bytes.h"
#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::shared {

/// "dorvik" in the XDG base directory that `variable` names, or else in `under_home`.
Result<Path> xdg_dir(const char* variable, const Path& under_home);

/// Not created until something is written into it.
Result<Path> host_data_dir();

/// Creates it with its missing parents, and leaves it with mode 0700.
Result<> create_private_dir(const Path& path);

Result<bool> file_exists(const Path& path);

Result<std::optional<Bytes>> read_file_if_exists(const Path& path);

Result<> remove_file_if_exists(const Path& path);

/// Readers see the old contents or the new, never a mixture. The file is private, as is its folder.
Result<> write_atomically(const Path& path, ByteView bytes);

/// Removes what writes cut short by a kill have left in `dir`: the temporary files of
/// `write_atomically` whose process is gone. A running process's are never touched, nor anything
/// else.
void remove_leftover_writes(const Path& dir);

/// Opens the file for writing with these further `flags` and waits for its exclusive lock, which
/// lasts while it stays open.
Result<Fd> lock_file(const Path& path, int flags, mode_t mode);

/// `bytes` as a key or id of exactly N bytes. `source` says in the error where they came from.
template <std::size_t N>
Result<ByteArray<N>> check_key_size(ByteView bytes, std::string_view source) {
  if (const auto key = to_byte_array<N>(bytes)) return *key;
  return fail(std::errc::bad_message, "{}: {} bytes, expected {}", source, bytes.size(), N);
}

}  // namespace dorvik::shared
