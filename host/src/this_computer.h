// What the host finds out about the computer it runs on. Nothing here fails: there is always a
// fallback. Safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "base/src/os.h"
#include "host/src/avcodec/kinds.h"
#include "proto/src/message.h"

namespace dorvik::host {

/// Never empty.
std::string read_host_name(const Path& file = "/etc/hostname");

proto::HostInfo read_os_version(const Path& file = "/etc/os-release");

/// The encoders to try, in order: the one that DORVIK_ENCODER names, or else all.
std::vector<EncoderKind> encoder_from_env();

}  // namespace dorvik::host
