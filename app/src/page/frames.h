// The frames that the page hands over for the host. Safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/src/result.h"
#include "proto/src/message.h"

namespace dorvik::app {

/// Exactly one frame in base64, and only of input or the choice of a display: the rest of the
/// protocol is the session's business.
Result<proto::Message> decode_page_frame(std::string_view base64);

/// Whether a log may say what was typed. It may be a password.
enum class Keystrokes { Hidden, Logged };

/// A message that `decode_page_frame` has let through, for the log.
std::string describe_page_frame(const proto::Message& message, Keystrokes keystrokes);

}  // namespace dorvik::app
