// Clicks on the viewer's X screen as a mouse does, and times the answer by that screen's pixels.
// X, Y and WIDTH are the middle and the width of the picture there. It prints JSON.
//   bench_probe X Y WIDTH clicks SECONDS   the milliseconds of each click and when it was made, the
//                                          frame rate, and the longest wait for a new picture
//   bench_probe X Y WIDTH connect          the milliseconds from one click to any picture
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include <fmt/ranges.h>
#include <xcb/damage.h>
#include <xcb/xtest.h>

#include "bench/picture/stamp.h"
#include "bench/picture/x_events.h"

namespace dorvik::bench {
namespace {

using test::must;

/// Longer than any delay worth a figure.
constexpr Duration kPatience = 10s;

bool looks_like(std::uint32_t pixel, std::uint32_t colour) {
  constexpr std::uint32_t kHighBits = 0xC0C0C0;
  return (pixel & kHighBits) == (colour & kHighBits);
}

class Probe {
 public:
  Probe(int x, int y, int width)
      : square_(Stamp::kSideOfWidth * width),
        left_(static_cast<int>(x - square_ * Stamp::kSquares / 2)),
        row_(y) {
    must(display_.reply(xcb_damage_query_version_reply, xcb_damage_query_version(x_, 1, 1)));
    xcb_damage_create(x_, damage_, display_.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    look();
  }

  /// Clicks wherever the pointer is, and waits until `answered(before, now)` holds for the stamps.
  double time_click(auto answered) {
    const auto before = stamp_;
    const Instant start = Clock::now();
    press(XCB_BUTTON_PRESS);
    press(XCB_BUTTON_RELEASE);
    while (!stamp_ || !answered(before, *stamp_)) {
      if (!watch(start + kPatience)) throw std::runtime_error("a click had no answer");
    }
    return to_milliseconds(Clock::now() - start);
  }

  /// Waits for the screen to change, and looks at it. False once the deadline has passed.
  bool watch(Instant deadline) {
    if (Clock::now() >= deadline || !next_event(display_, deadline)) return false;
    look();
    return true;
  }

  std::size_t frames_seen() const { return frames_seen_; }
  /// Between two pictures seen since `restart_gaps`, or since the first picture after it.
  Duration longest_gap() const { return longest_gap_; }
  void restart_gaps() {
    last_frame_.reset();
    longest_gap_ = {};
  }

 private:
  void press(std::uint8_t event) {
    xcb_test_fake_input(x_, event, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  void look() {
    xcb_damage_subtract(x_, damage_, XCB_NONE, XCB_NONE);
    const auto stamp = read_stamp();
    if (!stamp) return;
    if (stamp_ && stamp_->frames() != stamp->frames()) {
      ++frames_seen_;
      const Instant now = Clock::now();
      if (last_frame_) longest_gap_ = std::max(longest_gap_, now - *last_frame_);
      last_frame_ = now;
    }
    stamp_ = stamp;
  }

  std::optional<Stamp> read_stamp() const {
    const auto image = must(display_.reply(
        xcb_get_image_reply, xcb_get_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, display_.root(), left_,
                                           row_, std::lround(square_ * Stamp::kSquares), 1, ~0U)));
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    Stamp stamp;
    for (int square = 0; square < Stamp::kSquares; ++square) {
      const std::uint32_t middle = pixels[std::lround(square_ * (square + 0.5))];
      if (looks_like(middle, Stamp::kSet)) {
        stamp.bits |= 1U << square;
      } else if (!looks_like(middle, Stamp::kClear)) {
        return std::nullopt;
      }
    }
    return stamp;
  }

  double square_;
  int left_;
  int row_;
  host::XDisplay display_ = must(host::connect_display());
  xcb_connection_t* x_ = display_.connection();
  xcb_damage_damage_t damage_ = xcb_generate_id(x_);
  /// The last one that could be read.
  std::optional<Stamp> stamp_;
  std::size_t frames_seen_ = 0;
  std::optional<Instant> last_frame_;
  Duration longest_gap_{};
};

void time_clicks(Probe& probe, Duration length) {
  // At random, so that clicks meet every phase of the two screens' frames.
  std::minstd_rand random;
  std::uniform_int_distribution pause_us(50'000, 150'000);
  std::vector<double> delays;
  // On the wall clock in seconds, as both programs' logs give it.
  std::vector<double> clicked_at;
  probe.restart_gaps();
  const Instant start = Clock::now();
  while (Clock::now() - start < length) {
    clicked_at.push_back(static_cast<double>(now_unix_micros()) / 1e6);
    delays.push_back(probe.time_click(
        [](const auto& before, Stamp now) { return now.clicks() != before.value().clicks(); }));
    const Instant next = Clock::now() + std::chrono::microseconds(pause_us(random));
    while (probe.watch(next)) {
    }
  }
  const double seconds = to_milliseconds(Clock::now() - start) / 1000;
  fmt::print(
      R"({{"delays": [{:.2f}], "clicked_at": [{:.6f}], "fps": {:.2f}, "longest_gap": {:.2f}}})",
      fmt::join(delays, ", "), fmt::join(clicked_at, ", "),
      static_cast<double>(probe.frames_seen()) / seconds, to_milliseconds(probe.longest_gap()));
}

}  // namespace
}  // namespace dorvik::bench

int main(int count, char** arguments) {
  using namespace dorvik::bench;
  const std::vector<std::string> words(arguments + 1, arguments + count);
  const auto number = [&](std::size_t index) { return std::stoi(words.at(index)); };
  Probe probe(number(0), number(1), number(2));
  if (words.at(3) == "clicks") {
    time_clicks(probe, std::chrono::seconds(number(4)));
  } else {
    fmt::print("{:.2f}", probe.time_click([](const auto&, Stamp) { return true; }));
  }
}
