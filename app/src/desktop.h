// Where the app meets the desktop without its toolkit: folders, the computer's name and the
// browser. Safe on any thread.
#pragma once

#include <string>

#include "base/src/os.h"
#include "base/src/result.h"

namespace dorvik::app {

/// For the app's own files and identity, apart from the host's. Not created here.
Result<Path> viewer_data_dir();

/// For the instance's lock and socket.
Result<Path> runtime_dir();

/// A fixture run has its own, so that its sample computers never meet the user's.
Result<Path> webview_data_dir(bool fixture);

/// What this viewer calls itself to a host.
std::string device_name(const Path& hostname_file = "/proc/sys/kernel/hostname");

/// Hands a URL to the desktop's default handler, if there is one. The caller vouches for it.
void open_external(const std::string& url);

}  // namespace dorvik::app
