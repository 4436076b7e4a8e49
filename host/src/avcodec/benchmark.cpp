#include "host/src/avcodec/benchmark.h"

#include "host/src/avcodec/encoder.h"

namespace dorvik::host {
namespace {

constexpr std::uint32_t kBitRate = 15'000'000;

/// Gradients whose red shifts with every frame, under a bar that moves across them.
void draw_pattern(Bytes& pixels, PixelSize size, std::size_t frame) {
  constexpr std::size_t kBarStep = 8;
  constexpr std::size_t kBarReach = 39;
  const std::size_t bar = kBarStep * frame % size.width;
  std::uint8_t* pixel = pixels.data();
  for (std::size_t y = 0; y < size.height; ++y) {
    for (std::size_t x = 0; x < size.width; ++x, pixel += BgrxPicture::kPixelBytes) {
      const bool on_bar = x + kBarReach >= bar && x <= bar + kBarReach;
      pixel[0] = static_cast<std::uint8_t>(on_bar ? 255 : x * 255 / size.width);
      pixel[1] = static_cast<std::uint8_t>(on_bar ? 255 : y * 255 / size.height);
      pixel[2] = static_cast<std::uint8_t>(on_bar ? 0 : x + y + frame);
    }
  }
}

Result<BenchFigures> bench_encoder(EncoderKind kind, PixelSize size, std::size_t frames) {
  if (frames == 0) return fail("no frames to time");
  auto encoder = open_tested_encoder(kind, {.source = size, .encoded = size, .bit_rate = kBitRate});
  if (!encoder) return fail(encoder);

  Bytes pixels(BgrxPicture::buffer_bytes(size));
  std::vector<double> encode_ms;
  std::vector<double> convert_ms;
  std::size_t bytes = 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    draw_pattern(pixels, size, frame);
    const Instant start = Clock::now();
    const auto encoded = encoder->encode_picture(BgrxPicture::packed(pixels, size), frame == 0);
    if (!encoded) return fail(encoded);
    encode_ms.push_back(to_milliseconds(Clock::now() - start));
    convert_ms.push_back(to_milliseconds(encoder->last_conversion_time()));
    bytes += encoded->bytes.size();
  }
  const double seconds = static_cast<double>(frames) / kNominalFrameRate;
  return BenchFigures{.encode_ms = *percentiles(encode_ms),
                      .convert_p50_ms = percentiles(convert_ms)->p50,
                      .mbit_per_second = static_cast<double>(bytes) * 8 / seconds / 1e6,
                      .frames = frames};
}

std::string figures_text(const Result<BenchFigures>& figures) {
  if (!figures) return figures.error().text;
  const auto& [p50, p95, max] = figures->encode_ms;
  return fmt::format("{:7.2f}  {:7.2f}  {:7.2f}  {:14.2f}  {:6.1f}  {}", p50, p95, max,
                     figures->convert_p50_ms, figures->mbit_per_second, figures->frames);
}

}  // namespace

std::string to_text(const BenchRow& row) {
  return fmt::format("{:<11} {}x{:<6} {}", row.kind, row.size.width, row.size.height,
                     figures_text(row.figures));
}

std::vector<BenchRow> bench_encoders(std::span<const PixelSize> sizes, std::size_t frames) {
  std::vector<BenchRow> rows;
  for (const PixelSize size : sizes) {
    for (const EncoderKind kind : kEncoderKinds) {
      rows.push_back({.kind = kind, .size = size, .figures = bench_encoder(kind, size, frames)});
    }
  }
  return rows;
}

}  // namespace dorvik::host
