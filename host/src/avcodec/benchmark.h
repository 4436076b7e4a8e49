// Times every encoder on a moving pattern, for `--bench-encoders`.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"
#include "base/src/statistics.h"
#include "host/src/avcodec/kinds.h"
#include "host/src/picture.h"

namespace dorvik::host {

inline constexpr std::array kBenchSizes = {PixelSize{1920, 1080}, PixelSize{2560, 1440}};
inline constexpr std::size_t kBenchFrames = 120;

/// The line above the rows, without a line feed.
inline constexpr std::string_view kBenchHeader =
    "encoder     size       p50 ms   p95 ms   max ms  convert p50 ms   Mbit/s  n";

struct BenchFigures {
  /// A whole picture, its colour conversion included.
  Percentiles<double> encode_ms;
  double convert_p50_ms = 0;
  /// At 60 pictures a second.
  double mbit_per_second = 0;
  std::size_t frames = 0;
};

struct BenchRow {
  EncoderKind kind{};
  PixelSize size;
  Result<BenchFigures> figures;
};

/// The row's line, without a line feed.
std::string to_text(const BenchRow& row);

/// For each size, a row for each kind of encoder.
std::vector<BenchRow> bench_encoders(std::span<const PixelSize> sizes = kBenchSizes,
                                     std::size_t frames = kBenchFrames);

}  // namespace dorvik::host
