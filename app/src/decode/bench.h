// `dorvik-app --bench-decoders FILE`.
#pragma once

#include "base/src/os.h"

namespace dorvik::app {

/// Times each decoder on an Annex B file and prints a table. Gives the exit status.
int run_decoder_bench(const Path& path);

}  // namespace dorvik::app
