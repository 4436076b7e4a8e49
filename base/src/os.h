// Small services of the operating system. Safe on any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

#include "base/src/bytes.h"
#include "base/src/handle.h"
#include "base/src/result.h"

namespace dorvik {

using Path = std::filesystem::path;

/// An environment variable's raw bytes.
std::optional<std::string> env_bytes(const char* name);

/// An environment variable, if it is valid UTF-8.
std::optional<std::string> env_text(const char* name);

/// An environment variable, if it is an absolute path, as the XDG directories must be.
std::optional<Path> env_absolute_path(const char* name);

/// open(2), always close-on-exec.
Result<Fd> open_file(const Path& path, int flags, mode_t mode = 0);

Result<Bytes> read_file(const Path& path);

/// Goes on after short and interrupted writes.
Result<> write_all(int descriptor, ByteView bytes);

/// Makes a write to a closed socket or pipe an error instead of the end of the process. Unlike
/// ignoring the signal, this is not inherited by the programs we start.
void survive_broken_pipes();

}  // namespace dorvik
