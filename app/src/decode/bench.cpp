#include "app/src/decode/bench.h"

#include <cstdlib>

#include "app/src/decode/decoder.h"
#include "base/src/clock.h"
#include "base/src/log.h"
#include "base/src/statistics.h"
#include "host/src/shared/annexb.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

/// Ten seconds of video. A shorter file is played again.
constexpr std::size_t kUnitsTimed = 600;

/// The decoder's row of the table, after its name.
Result<std::string> time_decoder(const char* name, std::span<const Bytes> units) {
  auto decoder = H264Decoder::open(name);
  if (!decoder) return fail(decoder);

  std::vector<double> samples;
  PictureSize size;
  for (std::size_t i = 0; i < kUnitsTimed && !units.empty(); ++i) {
    const Instant start = Clock::now();
    const auto picture = decoder->decode_access_unit(units[i % units.size()]);
    const Duration took = Clock::now() - start;
    if (!picture) return fail(picture);
    if (!*picture) continue;
    samples.push_back(to_milliseconds(took));
    size = (*picture)->size();
  }

  const auto times = percentiles(samples);
  if (!times) return fail("no picture");
  return fmt::format("{}x{:<6} {:7.2f}  {:7.2f}  {:7.2f}  {:4}  {}", size.width, size.height,
                     times->p50, times->p95, times->max, kUnitsTimed - samples.size(),
                     samples.size());
}

}  // namespace

int run_decoder_bench(const Path& path) {
  const auto stream = read_file(path);
  if (!stream) {
    kLog.error("{}", stream.error());
    return EXIT_FAILURE;
  }
  fmt::print("decoder     size       p50 ms   p95 ms   max ms  held  n\n");
  const std::vector<Bytes> units = shared::split_access_units(*stream);
  // Printed together, so that the log does not come between the rows.
  std::string rows;
  for (const char* name : {kHardwareDecoder, kSoftwareDecoder}) {
    const auto row = time_decoder(name, units);
    rows += fmt::format("{:<11} {}\n", name, row ? *row : row.error().text);
  }
  fmt::print("{}", rows);
  return EXIT_SUCCESS;
}

}  // namespace dorvik::app
