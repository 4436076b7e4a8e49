// How wire values are written in the log, such as `Ping { nonce: 4, sent_micros: 9 }`. Everything
// is written out, typed text too, so mind what is logged. Safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "proto/src/codec.h"

namespace dorvik::proto {

std::string debug_text(const Message& message);
std::string debug_text(const std::vector<DisplayInfo>& displays);
std::string debug_text(HostOs os);
std::string debug_text(const CodecError& error);

}  // namespace dorvik::proto
