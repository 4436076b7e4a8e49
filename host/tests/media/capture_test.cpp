// The capture against real X servers: what is drawn must come back out of a decoder.
#include <filesystem>
#include <random>
#include <thread>

#include "base/src/text.h"
#include "base/tests/support/xvfb.h"
#include "host/src/avcodec/converter.h"
#include "host/src/capture_linux/capture_loop.h"
#include "host/src/capture_linux/pacer.h"
#include "host/src/capture_linux/stale_parts.h"
#include "host/src/x11/display_list.h"
#include "host/src/x11/screen_capture.h"
#include "host/tests/support/decoder.h"
#include "proto/src/codec.h"

namespace dorvik::host {
namespace {

using test::Decoder;
using test::must;
using test::Xvfb;
using testing::HasSubstr;

using Colours = std::vector<std::uint32_t>;

const Colours kBars = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x3366CC, 0xE0A040};

/// Fills the screen with upright bars, all in one change.
void draw_bars(const Colours& colours) {
  const XDisplay display = must(connect_display());
  xcb_connection_t* connection = display.connection();
  const xcb_gcontext_t brush = xcb_generate_id(connection);
  xcb_create_gc(connection, brush, display.root(), 0, nullptr);

  const auto width = static_cast<std::uint16_t>(display.size().width / colours.size());
  xcb_rectangle_t bar{0, 0, width, static_cast<std::uint16_t>(display.size().height)};
  xcb_grab_server(connection);
  for (const std::uint32_t colour : colours) {
    xcb_change_gc(connection, brush, XCB_GC_FOREGROUND, &colour);
    xcb_poly_fill_rectangle(connection, display.root(), brush, 1, &bar);
    bar.x += width;
  }
  xcb_ungrab_server(connection);
  display.sync();
}

/// How far a pixel is from a colour in its worst channel, by BT.709's limited-range formula.
double distance(const AVFrame& frame, int x, int y, std::uint32_t colour) {
  const double luma = (frame.data[0][y * frame.linesize[0] + x] - 16) * 255.0 / 219;
  const double cb = (frame.data[1][y / 2 * frame.linesize[1] + x / 2] - 128) * 255.0 / 224;
  const double cr = (frame.data[2][y / 2 * frame.linesize[2] + x / 2] - 128) * 255.0 / 224;
  const auto off = [&](double level, int shift) {
    return std::abs(std::clamp(level, 0.0, 255.0) - (colour >> shift & 0xFF));
  };
  return std::max({off(luma + 1.5748 * cr, 16), off(luma - 0.1873 * cb - 0.4681 * cr, 8),
                   off(luma + 1.8556 * cb, 0)});
}

/// Black and white exactly, and any other colour within 4 levels, from the top to the bottom.
testing::AssertionResult shows_bars(const AVFrame& frame, const Colours& colours) {
  const int width = frame.width / static_cast<int>(colours.size());
  int x = width / 2;
  for (const std::uint32_t colour : colours) {
    for (int y = 1; y < frame.height; y += 2) {
      const double off = distance(frame, x, y, colour);
      if (off > (colour == 0 || colour == 0xFFFFFF ? 0.5 : 4)) {
        return testing::AssertionFailure() << fmt::format("{:06x} is {} off at {}", colour, off, y);
      }
    }
    x += width;
  }
  return testing::AssertionSuccess();
}

/// A capture thread, seen from the other side of its stream's record.
class Capture {
 public:
  explicit Capture(CaptureOptions options = {.encoders = {EncoderKind::X264}})
      : Capture(capture_runner(std::move(options))) {}
  explicit Capture(const CaptureRunner& runner) {
    shared_->queue.watch(queued_);
    thread_ = std::jthread([this, runner] {
      CaptureJob job({.id = 7}, shared_);
      runner(job);
    });
  }
  ~Capture() { stop(); }

  void stop() {
    shared_->stop = true;
    if (thread_.joinable()) thread_.join();
  }

  proto::VideoFrame next_frame() {
    auto frame = shared_->queue.pop();
    while (!frame && queued_.block_until(test::patiently())) frame = shared_->queue.pop();
    const Bytes bytes = must(std::move(frame)).bytes;
    return std::get<proto::VideoFrame>(
        must(proto::decode_message(bytes[0], ByteView(bytes).subspan(proto::kFrameHeaderSize))));
  }

  StreamShared& shared() { return *shared_; }
  Receiver<StreamEndNotice>& notices() { return notices_.second; }
  StreamEndNotice end() { return must(notices().receive_blocking(test::patiently())); }

 private:
  std::pair<Reply<StreamEndNotice>, Receiver<StreamEndNotice>> notices_ =
      make_oneshot<StreamEndNotice>();
  std::shared_ptr<StreamShared> shared_ =
      std::make_shared<StreamShared>(15'000'000, std::move(notices_.first));
  Wakeup queued_;
  std::jthread thread_;
};

struct Server {
  std::string name;
  PixelSize size;
  std::vector<std::string> options;
  std::string logged;
};

void PrintTo(const Server& server, std::ostream* out) { *out << server.name; }

class CaptureOf : public testing::TestWithParam<Server> {
 protected:
  const test::LogCapture log;
  Xvfb xvfb{fmt::format("{}x{}x24", GetParam().size.width, GetParam().size.height),
            GetParam().options};
};

TEST_P(CaptureOf, GivesBackWhatWasDrawn) {
  draw_bars(kBars);
  const std::uint64_t before = now_unix_micros();
  Capture capture;
  Decoder decoder;

  const proto::VideoFrame first = capture.next_frame();
  EXPECT_EQ(first.header.display_id, 7);
  EXPECT_EQ(first.header.sequence, 1);
  EXPECT_TRUE(first.header.is_keyframe);
  EXPECT_GE(first.header.pts_micros, before);
  const AVFrame& picture = decoder.decode(first.data);
  EXPECT_EQ(PixelSize(picture.width, picture.height), encoded_size(GetParam().size));
  EXPECT_EQ(picture.colorspace, AVCOL_SPC_BT709);
  EXPECT_EQ(picture.color_range, AVCOL_RANGE_MPEG);
  EXPECT_TRUE(shows_bars(picture, kBars));
  EXPECT_THAT(log.text(), HasSubstr(GetParam().logged));

  const Colours reversed(kBars.rbegin(), kBars.rend());
  draw_bars(reversed);
  EXPECT_TRUE(test::eventually(
      [&] { return shows_bars(decoder.decode(capture.next_frame().data), reversed); }));
}

TEST_P(CaptureOf, EndsWithANoticeWhenTheServerGoes) {
  Capture capture;
  capture.next_frame();
  xvfb.kill();
  const StreamEndNotice notice = capture.end();
  EXPECT_EQ(notice.text, "The PC can't stream its screen: no connection to the X server");
  EXPECT_TRUE(notice.keep_display);
  EXPECT_TRUE(log.contains("video: no connection to the X server display=7"));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CaptureOf,
    testing::Values(Server{"Ordinary", {1280, 720}, {}, "shm=true damage=true"},
                    Server{"OddSize", {1365, 767}, {}, "encoded_width=1364 encoded_height=766"},
                    Server{"UltraHd", {3840, 2160}, {}, "encoded_width=2560 encoded_height=1440"},
                    Server{"NoShm", {640, 480}, {"-extension", "MIT-SHM"}, "shm=false damage=true"},
                    Server{
                        "NoDamage", {640, 480}, {"-extension", "DAMAGE"}, "no DAMAGE extension"}));

/// Squares of two pixels in many colours, as a part of a photograph would change, each its own
/// change to the server.
void draw_speckles(PixelRect area, std::uint32_t seed) {
  const XDisplay display = must(connect_display());
  xcb_connection_t* connection = display.connection();
  const xcb_gcontext_t brush = xcb_generate_id(connection);
  xcb_create_gc(connection, brush, display.root(), 0, nullptr);
  std::minstd_rand colours(seed);
  for (std::uint32_t y = area.y; y < area.bottom(); y += 2) {
    for (std::uint32_t x = area.x; x < area.right(); x += 2) {
      const std::uint32_t colour = colours() & 0xFFFFFF;
      xcb_change_gc(connection, brush, XCB_GC_FOREGROUND, &colour);
      const xcb_rectangle_t square{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 2,
                                   2};
      xcb_poly_fill_rectangle(connection, display.root(), brush, 1, &square);
    }
  }
  display.sync();
}

/// Where the two frames differ, if they do: the first row of each plane.
testing::AssertionResult same_planes(const AVFrame& seen, const AVFrame& wanted) {
  for (int plane = 0; plane < 2; ++plane) {
    const int rows = plane == 0 ? wanted.height : wanted.height / 2;
    for (int row = 0; row < rows; ++row) {
      const auto line = [&](const AVFrame& frame) {
        return std::span(frame.data[plane] + row * frame.linesize[plane],
                         static_cast<std::size_t>(wanted.width));
      };
      if (!std::ranges::equal(line(seen), line(wanted))) {
        return testing::AssertionFailure() << "plane " << plane << " differs in row " << row;
      }
    }
  }
  return testing::AssertionSuccess();
}

class PartialGrabOf : public testing::TestWithParam<Server> {
 protected:
  Xvfb xvfb{fmt::format("{}x{}x24", GetParam().size.width, GetParam().size.height),
            GetParam().options};
};

TEST_P(PartialGrabOf, ConvertsToWhatAWholeGrabGives) {
  const PixelSize screen = GetParam().size;
  draw_speckles({0, 0, screen.width, 64}, 1);
  auto capture = must(setup_capture());
  auto converter = must(Nv12Converter::open(screen, encoded_size(screen)));
  const auto kept = must(Nv12Converter::make_frame(encoded_size(screen)));
  ASSERT_TRUE(must(capture.wait_for_damage(test::kPatience)));
  EXPECT_TRUE(must(capture.grab_changes()).whole) << "the first grab knows nothing of before";
  must(converter.convert_into(must(capture.grab_frame()), *kept));

  // At the corners and edges, where the filters are cut short, and at odd places between.
  const PixelRect changes[] = {{0, 0, 9, 5},
                               {screen.width - 7, screen.height - 3, 7, 3},
                               {screen.width / 3 + 1, 13, 41, 29},
                               {5, screen.height / 2 + 3, 23, 17},
                               {screen.width / 2 - 1, screen.height - 40, 6, 40}};
  for (std::uint32_t round = 0; round < 3; ++round) {
    for (const PixelRect& change : changes) draw_speckles(change, round + 2);
    ASSERT_TRUE(must(capture.wait_for_damage(test::kPatience))) << round;
    const auto partial = must(capture.grab_changes());
    EXPECT_FALSE(partial.whole) << round;
    must(converter.convert_changes(partial.picture, partial.rects, *kept));
    const Bytes grabbed = to_bytes(partial.picture.bytes);

    const BgrxPicture whole = must(capture.grab_frame());
    EXPECT_TRUE(std::ranges::equal(grabbed, whole.bytes)) << round;
    const auto converted = must(Nv12Converter::make_frame(encoded_size(screen)));
    must(converter.convert_into(whole, *converted));
    EXPECT_TRUE(same_planes(*kept, *converted)) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, PartialGrabOf,
                         testing::Values(Server{"UltraHd", {3840, 2160}},
                                         Server{"ScaledByNineEighths", {2880, 1620}},
                                         Server{"Unscaled", {1280, 720}},
                                         Server{"OddSize", {1365, 767}},
                                         Server{"NoShm", {640, 480}, {"-extension", "MIT-SHM"}}));

/// The picture with random pixels in these parts.
void scribble(Bytes& pixels, PixelSize size, std::span<const PixelRect> parts, std::uint32_t seed) {
  std::minstd_rand random(seed);
  for (const PixelRect& part : parts) {
    for (std::uint32_t y = part.y; y < part.bottom(); ++y) {
      const auto row = pixels.begin() + (y * size.width + part.x) * BgrxPicture::kPixelBytes;
      std::generate_n(row, part.width * BgrxPicture::kPixelBytes, std::ref(random));
    }
  }
}

TEST(Nv12Converter, ConvertsOnlyChangesAndGivesWhatAWholeConversionGives) {
  // Unscaled, and scaled by steps that parts can follow; then scales that they cannot, so that
  // whole rows are converted.
  for (const PixelSize source : {PixelSize{1280, 720}, PixelSize{2880, 1620}, PixelSize{1365, 767},
                                 PixelSize{4096, 2160}, PixelSize{3440, 1440}}) {
    const PixelSize target = encoded_size(source);
    const auto [width, height] = source;
    Bytes pixels(BgrxPicture::buffer_bytes(source));
    scribble(pixels, source, std::array{PixelRect{0, 0, width, height}}, 1);
    const BgrxPicture picture = BgrxPicture::packed(pixels, source);
    auto converter = must(Nv12Converter::open(source, target));
    const auto kept = must(Nv12Converter::make_frame(target));
    must(converter.convert_into(picture, *kept));
    const auto whole = must(Nv12Converter::make_frame(target));

    // At the corners and edges, where the filters are cut short, and at odd places between.
    const PixelRect changes[] = {{0, 0, 9, 5},
                                 {width - 7, height - 3, 7, 3},
                                 {width / 3 + 1, 13, 41, 29},
                                 {5, height / 2 + 3, 23, 17},
                                 {width / 2 - 1, height - 40, 6, 40},
                                 {width / 2 + 1, height / 2 + 1, 1, 1}};
    for (std::uint32_t round = 0; round < 3; ++round) {
      scribble(pixels, source, changes, round + 2);
      must(converter.convert_changes(picture, changes, *kept));
      must(converter.convert_into(picture, *whole));
      EXPECT_TRUE(same_planes(*kept, *whole)) << width << " " << round;
    }

    // A change at the bottom leaves the top as it was.
    const PixelRect bottom[] = {{width / 2, height - 2, 2, 2}};
    scribble(pixels, source, bottom, 9);
    kept->data[0][0] ^= 0xFF;
    must(converter.convert_changes(picture, bottom, *kept));
    must(converter.convert_into(picture, *whole));
    EXPECT_NE(kept->data[0][0], whole->data[0][0]) << width;
    kept->data[0][0] ^= 0xFF;
    EXPECT_TRUE(same_planes(*kept, *whole)) << width;
  }
}

TEST(StaleParts, AKeyframeRestsOnAWholeConversionSinceTheKeyframeBefore) {
  constexpr PixelSize kScreen{640, 480};
  std::minstd_rand random(3);
  Bytes pixels(BgrxPicture::buffer_bytes(kScreen));
  std::ranges::generate(pixels, std::ref(random));
  const BgrxPicture picture = BgrxPicture::packed(pixels, kScreen);
  auto converter = must(Nv12Converter::open(kScreen, kScreen));
  const auto whole = must(Nv12Converter::make_frame(kScreen));
  must(converter.convert_into(picture, *whole));

  StaleParts stale;
  const auto frame = must(Nv12Converter::make_frame(kScreen));
  enum Step { Change, Keyframe, Ahead };
  const struct {
    Step step;
    bool whole;
  } steps[] = {
      {Change, true},  // The frame never held a picture.
      {Keyframe, false}, {Change, false}, {Keyframe, true}, {Ahead, true},
      {Keyframe, false}, {Ahead, true},   {Ahead, false},
  };
  for (std::size_t index = 0; index < std::size(steps); ++index) {
    // What a fault elsewhere might leave in the frame.
    std::fill_n(frame->data[0], frame->linesize[0] * frame->height, 0);
    const Step step = steps[index].step;
    if (step == Ahead) {
      must(stale.convert_ahead_of_keyframe(converter, picture, 0, *frame));
    } else {
      stale.add({.picture = picture, .whole = false, .rects = {{100, 100, 8, 8}}});
      must(stale.convert(converter, picture, 0, *frame, step == Keyframe));
      EXPECT_EQ(frame->data[0][104 * frame->linesize[0] + 104],
                whole->data[0][104 * whole->linesize[0] + 104])
          << index;
    }
    EXPECT_EQ(same_planes(*frame, *whole), steps[index].whole) << index;
  }
}

TEST(Capture, AStillScreenGivesOnlyTheKeyframesAskedFor) {
  const test::LogCapture log;
  const Xvfb xvfb;
  draw_bars(kBars);
  Capture capture;
  const proto::VideoFrame first = capture.next_frame();
  ASSERT_TRUE(test::eventually([&] { return split(log.text(), '\n').size() > 40; }))
      << "each idle wait logs a line";

  capture.shared().keyframe_request = true;
  const proto::VideoFrame again = capture.next_frame();
  EXPECT_EQ(again.header.sequence, 2);
  EXPECT_TRUE(again.header.is_keyframe);
  EXPECT_GT(again.header.pts_micros, first.header.pts_micros);
  EXPECT_TRUE(shows_bars(Decoder().decode(again.data), kBars)) << "a new decoder can start here";

  capture.stop();
  EXPECT_FALSE(capture.notices().try_receive());
  EXPECT_TRUE(log.contains("video: capture to encoded frames=2 keyframes=2"));
}

TEST(Capture, HoldsAStillScreensKeyframeUntilItChangesOrIsAskedFor) {
  const Colours reversed(kBars.rbegin(), kBars.rend());
  const Xvfb xvfb;
  draw_bars(kBars);
  Capture capture;
  Decoder decoder;
  EXPECT_TRUE(shows_bars(decoder.decode(capture.next_frame().data), kBars));

  // The next keyframe is due at the next change: its picture goes first, whole, and the change
  // after it as a small one.
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(capture.shared().queue.pop()) << "a still screen sends nothing";
  draw_bars(reversed);
  const proto::VideoFrame held = capture.next_frame();
  const proto::VideoFrame change = capture.next_frame();
  EXPECT_TRUE(held.header.is_keyframe);
  EXPECT_TRUE(shows_bars(decoder.decode(held.data), kBars));
  EXPECT_FALSE(change.header.is_keyframe);
  EXPECT_TRUE(shows_bars(decoder.decode(change.data), reversed));

  // A viewer that asks for a keyframe gets the one held.
  std::this_thread::sleep_for(2500ms);
  capture.shared().keyframe_request = true;
  const proto::VideoFrame asked = capture.next_frame();
  EXPECT_EQ(asked.header.sequence, change.header.sequence + 1);
  EXPECT_TRUE(asked.header.is_keyframe);
  EXPECT_GT(asked.header.pts_micros, change.header.pts_micros + 2'000'000);
  EXPECT_TRUE(shows_bars(Decoder().decode(asked.data), reversed)) << "a new decoder can start here";
}

TEST(Capture, EndsWhenTheScreenShrinksOrGrows) {
  Xvfb xvfb("1280x720x24");
  for (const auto& [width, height] : {PixelSize{800, 600}, PixelSize{1280, 720}}) {
    Capture capture;
    capture.next_frame();
    xvfb.resize(width, height);
    const StreamEndNotice notice = capture.end();
    EXPECT_THAT(notice.text, testing::StartsWith("The PC can't stream its screen: "));
    EXPECT_TRUE(notice.keep_display);
    EXPECT_EQ(list_displays(),
              (std::vector<proto::DisplayInfo>{{1, "Display", width, height, 1, true}}));
  }
}

TEST(Capture, GivesUpADisplayThatItCannotStream) {
  const Xvfb xvfb("640x480x16");
  const StreamEndNotice notice = Capture().end();
  EXPECT_EQ(notice.text,
            "The PC can't stream its screen: the X screen is 16 bits per pixel at depth 16; "
            "32 at depth 24 or 32 is needed");
  EXPECT_FALSE(notice.keep_display);
}

TEST(Capture, AppendsToADumpFileButStreamsWithoutOne) {
  const test::LogCapture log;
  const Xvfb xvfb;
  const test::TempDir dir;
  const auto first_frame_dumping_to = [](const Path& path) {
    return Capture({.encoders = {EncoderKind::X264}, .dump_path = path}).next_frame().data;
  };

  first_frame_dumping_to(dir / "dump");
  EXPECT_TRUE(log.contains("/dump: No such file or directory"));
  first_frame_dumping_to("/dev/full");
  EXPECT_TRUE(log.contains("--dump-h264: No space left on device"));

  test::write_text(dir / "dump", "old");
  const Bytes frame = first_frame_dumping_to(dir / "dump");
  EXPECT_EQ(test::read_text(dir / "dump"), "old" + std::string(chars_of(frame)));
}

TEST(Capture, StreamsThatAreStoppedBeforeTheirTurnOpenNoEncoder) {
  const Xvfb xvfb;
  const CaptureRunner runner = capture_runner({.encoders = {EncoderKind::X264}});
  Capture running(runner);
  running.next_frame();

  const test::LogCapture log;
  std::deque<Capture> brief;
  for (int count = 0; count < 20; ++count) brief.emplace_back(runner);
  for (Capture& capture : brief) capture.shared().stop = true;
  running.stop();
  brief.clear();
  EXPECT_FALSE(log.contains("capturing the X screen"));
  Capture(runner).next_frame();
}

TEST(Capture, LeavesNoThreadDescriptorOrSegmentBehind) {
  const Xvfb xvfb;
  const auto entries = [](const char* folder) {
    return std::distance(std::filesystem::directory_iterator(folder), {});
  };
  const auto segments = [] { return test::read_text("/proc/sysvipc/shm"); };
  const std::string no_segments = segments();

  // Libraries and sanitizers keep some of what they set up at their first use.
  Capture(CaptureOptions{}).next_frame();
  const auto threads = entries("/proc/self/task");
  const auto descriptors = entries("/proc/self/fd");
  for (int round = 0; round < 5; ++round) Capture(CaptureOptions{}).next_frame();

  EXPECT_EQ(entries("/proc/self/fd"), descriptors);
  EXPECT_TRUE(test::eventually([&] { return entries("/proc/self/task") <= threads; }));
  EXPECT_TRUE(test::eventually([&] { return segments() == no_segments; }));
}

TEST(ScreenCapture, ReportsEachBatchOfChangesOnce) {
  const Xvfb xvfb;
  auto capture = must(setup_capture());
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(must(capture.wait_for_damage(test::kPatience))) << round;
    must(capture.grab_frame());
    EXPECT_FALSE(must(capture.wait_for_damage(5ms))) << round;
    draw_bars({0xFF0000});
    draw_bars({0x00FF00});
  }
}

TEST(ScreenCapture, CopiesThroughTheSocketWhenTheServerCannotAttach) {
  const test::LogCapture log;
  const Xvfb xvfb;
  draw_bars({0x112233});
  std::jthread([] {
    ASSERT_EQ(unshare(CLONE_NEWIPC), 0) << "as in a container";
    auto capture = must(setup_capture());
    EXPECT_EQ(hex_text(must(capture.grab_frame()).bytes.first(3)), "332211");
  }).join();
  EXPECT_TRUE(log.contains("MIT-SHM unavailable, copying through the socket: "));
}

TEST(ConnectDisplay, TriesALocalServersSocketWhenTheUsualWayFails) {
  const Xvfb xvfb;
  // A number that the client library cannot make a socket's name of.
  std::filesystem::create_symlink("X" + must(env_text("DISPLAY")).substr(1),
                                  "/tmp/.X11-unix/X4000000000");
  const test::ScopedEnv display("DISPLAY", ":4000000000.0");

  const Handle<xcb_connection_t, xcb_disconnect> usual(xcb_connect(nullptr, nullptr));
  ASSERT_NE(xcb_connection_has_error(usual.get()), 0);
  EXPECT_EQ(must(connect_display()).size(), (PixelSize{640, 480}));
}

TEST(ListDisplays, IsEmptyUnlessTheNameIsThatOfAScreen) {
  const test::LogCapture log;
  const Xvfb xvfb;
  const std::string name = must(env_text("DISPLAY"));
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {name + ".0", true}, {name + ".1", false}, {name + ".", false},
      {":x", false},       {":4242", false},     {std::nullopt, false}};
  for (const auto& [display, found] : cases) {
    const test::ScopedEnv named("DISPLAY", display);
    EXPECT_EQ(list_displays().size(), found ? 1 : 0) << display.value_or("unset");
  }
  EXPECT_TRUE(log.contains("no X display: DISPLAY is not set to a display"));
}

}  // namespace
}  // namespace dorvik::host
