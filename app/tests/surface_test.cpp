#include <numbers>
#include <random>
#include <set>

#include <epoxy/gl.h>

#include "app/src/surface/decode_thread.h"
#include "app/src/surface/frame_slot.h"
#include "app/src/surface/image_painter.h"
#include "app/src/surface/picture_changes.h"
#include "app/src/surface/video_surface.h"
#include "app/tests/support/video.h"
#include "base/tests/support/xvfb.h"
#include "host/src/shared/gtk.h"

/// The font caches, and the buffer that software GL keeps of every window there ever was.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:swrast_dri.so";
}

/// These pass memory between their own threads under locks that the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so\ncalled_from_lib:libfontconfig.so\nrace:swrast_dri.so";
}

namespace dorvik::app {
namespace {

using test::kQuarterColours;
using test::must;
using test::test_video;
using testing::ElementsAre;

TEST(Fit, CentresThePictureAtTheLargestSizeThatKeepsItsShape) {
  constexpr auto kMost = std::numeric_limits<std::int32_t>::max();
  const struct {
    std::optional<VideoRect> rect;
    Canvas canvas;
    Viewport viewport;
  } cases[] = {
      {VideoRect{100, 50, 800, 600}, {1180, 820, 1}, {100, 245, 800, 450}},
      {VideoRect{100, 50, 800, 600}, {2360, 1640, 2}, {200, 490, 1600, 900}},
      {std::nullopt, {1001, 360, 1}, {181, 0, 640, 360}},
      {VideoRect{0, 0, 1e300, 1e300}, {100, 100, 1}, {0, -kMost - 1, kMost, kMost}},
      {VideoRect{0, 0, 1e308, 1e308}, {100, 100, 2}, {0, 0, kMost, kMost}},
  };
  for (const auto& [rect, canvas, viewport] : cases) {
    EXPECT_EQ(fit_picture({1280, 720}, rect, canvas), viewport) << canvas.width;
  }
}

/// Pinched in up to four times each way and moved from one corner to the other, as far as the page
/// allows: each part leaves room for the filters, lies within half a pixel of where GL lays the
/// whole picture, and is little larger than the canvas, of one of a few sizes over the whole way.
TEST(Fit, ConvertsOnlyThePartThatShowsOfAZoomedPicture) {
  constexpr Canvas kCanvas{1920, 1080, 1};
  constexpr PictureSize kPicture{2560, 1440};
  constexpr double kCanvasArea = 1920.0 * 1080;
  for (const double zoom : {1.0, 1.3, 1.2276, 1.5, 2.0, 2.0005, 4.0}) {
    std::set<std::array<std::int64_t, 4>> scalings;
    for (int step = 0; step <= 64; ++step) {
      const double width = kCanvas.width * zoom;
      const double height = kCanvas.height * zoom;
      const double pan = step / 64.0;
      const VideoRect rect{(kCanvas.width - width) * pan, (kCanvas.height - height) * pan, width,
                           height};
      const Viewport viewport = fit_picture(kPicture, rect, kCanvas);
      const auto part = visible_part(kPicture, viewport, kCanvas);
      ASSERT_TRUE(part) << zoom << " " << step;
      EXPECT_EQ(part->shown_across, (Span{0, kCanvas.width}));
      EXPECT_EQ(part->shown_down, (Span{0, kCanvas.height}));
      EXPECT_LE(static_cast<double>(part->across.length * part->down.length), 1.1 * kCanvasArea);
      const double scale = viewport.width / double{kPicture.width};
      const std::int64_t top = kCanvas.height - viewport.bottom - viewport.height;
      const auto check = [&](Span source, Span target, Span shown, std::int64_t start,
                             std::int64_t whole) {
        EXPECT_EQ(source.from % 2, 0);
        // Where GL puts the picture's pixel that the part puts at `x`, at both ends of what shows.
        for (const std::int64_t x : {shown.from, shown.from + shown.length}) {
          const double in_picture = static_cast<double>(source.from) +
                                    static_cast<double>((x - target.from) * source.length) /
                                        static_cast<double>(target.length);
          EXPECT_NEAR(static_cast<double>(start) + in_picture * scale, static_cast<double>(x), 0.5)
              << zoom << " " << step;
        }
        // The centres of the first and the last pixel that show, in the picture.
        const double first = (shown.from + 0.5 - start) / scale - 0.5;
        const double last = (shown.from + shown.length - 0.5 - start) / scale - 0.5;
        EXPECT_TRUE(source.from == 0 || first - source.from >= 3) << first;
        EXPECT_TRUE(source.from + source.length == whole || source.from + source.length - last >= 4)
            << last;
      };
      check(part->columns, part->across, part->shown_across, viewport.left, kPicture.width);
      check(part->rows, part->down, part->shown_down, top, kPicture.height);
      scalings.insert(
          {part->columns.length, part->rows.length, part->across.length, part->down.length});
    }
    EXPECT_LE(scalings.size(), 3) << zoom;
  }
  EXPECT_FALSE(visible_part(kPicture, fit_picture(kPicture, VideoRect{0, 0, 1e300, 1e300}, kCanvas),
                            kCanvas));
  EXPECT_FALSE(
      visible_part(kPicture, fit_picture(kPicture, VideoRect{0, 0, -1, -1}, kCanvas), kCanvas));
}

constexpr std::uint32_t kBackground = 0x0E0F12;

/// White on the left half, black on the right.
Picture halves(PictureSize size) {
  shared::AvFrame frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = static_cast<int>(size.width);
  frame->height = static_cast<int>(size.height);
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      frame->data[0][y * frame->linesize[0] + x] = x < frame->width / 2 ? 235 : 16;
    }
  }
  for (const int plane : {1, 2}) {
    std::fill_n(frame->data[plane], frame->linesize[plane] * ((frame->height + 1) / 2), 128);
  }
  return {std::move(frame), PixelLayout::I420};
}

/// An image of the canvas's size in device pixels, which the painter paints as it would a window.
class Window {
 public:
  explicit Window(Canvas canvas)
      : canvas_(canvas),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.width, canvas.height)) {
    cairo_surface_set_device_scale(surface_.get(), canvas.scale, canvas.scale);
  }

  void paint(ImagePainter& painter, const std::optional<VideoRect>& rect = std::nullopt) {
    const Handle<cairo_t, cairo_destroy> window(cairo_create(surface_.get()));
    painter.draw(window.get(), canvas_, rect);
    cairo_surface_flush(surface_.get());
  }

  /// Every byte of every row.
  std::vector<std::uint8_t> pixels() const {
    const std::uint8_t* bytes = cairo_image_surface_get_data(surface_.get());
    const auto size = static_cast<std::size_t>(cairo_image_surface_get_stride(surface_.get())) *
                      static_cast<std::size_t>(canvas_.height);
    return {bytes, bytes + size};
  }

  /// Whether that device pixel has about that colour, as 0xRRGGBB.
  bool shows(int x, int y, std::uint32_t colour) const {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel,
                cairo_image_surface_get_data(surface_.get()) +
                    y * cairo_image_surface_get_stride(surface_.get()) + x * 4,
                sizeof pixel);
    return std::ranges::all_of(std::array{0, 8, 16}, [&](int shift) {
      return std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                      static_cast<int>((colour >> shift) & 0xFF)) <= 4;
    });
  }

 private:
  Canvas canvas_;
  Handle<cairo_surface_t, cairo_surface_destroy> surface_;
};

TEST(ImagePainter, PaintsAtTheScaleOfEachCanvasThoughItsDeviceSizeStays) {
  ImagePainter painter;
  ASSERT_TRUE(painter.upload(halves({100, 50}), {0, 50}));
  for (const int scale : {1, 2, 1}) {
    Window window({200, 100, scale});
    window.paint(painter);
    EXPECT_TRUE(window.shows(90, 90, 0xFFFFFF)) << scale;
    EXPECT_TRUE(window.shows(110, 10, 0x000000)) << scale;
  }
}

/// The picture's pixels change behind the painter's back, so that only a conversion shows them.
TEST(ImagePainter, MovesThePictureThatKeepsItsSizeWithoutConvertingItAgain) {
  ImagePainter painter;
  Picture picture = halves({100, 50});
  AVFrame* frame = picture.frame.get();
  ASSERT_TRUE(painter.upload(std::move(picture), {0, 50}));
  Window({200, 100, 1}).paint(painter);
  std::fill_n(frame->data[0], frame->linesize[0] * frame->height, 16);

  Window wider({300, 100, 1});
  wider.paint(painter);
  EXPECT_TRUE(wider.shows(49, 50, kBackground));
  EXPECT_TRUE(wider.shows(60, 50, 0xFFFFFF));
  EXPECT_TRUE(wider.shows(240, 50, 0x000000));
  EXPECT_TRUE(wider.shows(250, 50, kBackground));
}

/// Fine detail in every plane, which no filter passes unchanged, with `seed` choosing which.
Picture speckles(PictureSize size, unsigned seed = 1) {
  shared::AvFrame frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = static_cast<int>(size.width);
  frame->height = static_cast<int>(size.height);
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  std::minstd_rand random(seed);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
    for (int i = 0; i < frame->linesize[plane] * rows; ++i) {
      frame->data[plane][i] = static_cast<std::uint8_t>(40 + random() % 170);
    }
  }
  return {std::move(frame), PixelLayout::I420};
}

/// `picture` with its rows from `rows.from` on taken from `other`, chroma with them.
Picture with_rows_of(const Picture& picture, const Picture& other, Span rows) {
  shared::AvFrame frame(av_frame_clone(picture.frame.get()));
  EXPECT_EQ(av_frame_make_writable(frame.get()), 0);
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    for (auto row = rows.from >> shift; row < (rows.from + rows.length + shift) >> shift; ++row) {
      std::memcpy(frame->data[plane] + row * frame->linesize[plane],
                  other.frame->data[plane] + row * other.frame->linesize[plane],
                  frame->linesize[plane]);
    }
  }
  return {std::move(frame), PixelLayout::I420};
}

TEST(PictureChanges, FindsTheRowsFromTheFirstThatDiffersToTheLast) {
  constexpr PictureSize kSize{64, 41};
  const Picture before = speckles(kSize, 1);
  const Picture other = speckles(kSize, 2);
  const auto chroma_only = [&](int chroma_row) {
    Picture changed = with_rows_of(before, before, {});
    changed.frame->data[2][chroma_row * changed.frame->linesize[2] + 5] ^= 1;
    return changed;
  };
  Picture keyframe = with_rows_of(before, before, {});
  keyframe.frame->pict_type = AV_PICTURE_TYPE_I;
  Picture full_range = with_rows_of(before, before, {});
  full_range.frame->color_range = AVCOL_RANGE_JPEG;
  const struct {
    const char* what;
    Picture after;
    Span changed;
  } cases[] = {
      {"the same", with_rows_of(before, before, {}), {}},
      {"one band", with_rows_of(before, other, {10, 6}), {10, 6}},
      {"one luma row", with_rows_of(before, other, {11, 1}), {10, 2}},
      {"two bands", with_rows_of(with_rows_of(before, other, {4, 2}), other, {30, 2}), {4, 28}},
      {"the first and the odd last row",
       with_rows_of(with_rows_of(before, other, {0, 1}), other, {40, 1}),
       {0, 41}},
      {"a colour alone", chroma_only(7), {14, 2}},
      {"a keyframe", std::move(keyframe), {0, 41}},
      {"another range", std::move(full_range), {0, 41}},
      {"another size", speckles({64, 40}), {0, 40}},
  };
  for (const auto& [what, after, changed] : cases) {
    EXPECT_EQ(changed_rows(before, after), changed) << what;
  }
  PictureChanges changes;
  EXPECT_EQ(changes.compare(before), (Span{0, 41}));
  EXPECT_EQ(changes.compare(with_rows_of(before, other, {20, 2})), (Span{20, 2}));
  changes.forget();
  EXPECT_EQ(changes.compare(before), (Span{0, 41}));
}

/// Where one band of rows changed, scaled, unscaled and zoomed, near the edges and in the middle:
/// converting only what that band reaches gives what a whole conversion of the new picture does,
/// to the byte.
TEST(ImagePainter, ConvertsOnlyTheRowsThatChangedAsAWholeConversionWould) {
  constexpr PictureSize kSize{320, 180};
  const struct {
    Canvas canvas;
    std::optional<VideoRect> rect;
    Span changed;
  } cases[] = {
      {{200, 150, 1}, std::nullopt, {60, 16}},
      {{200, 150, 1}, std::nullopt, {0, 2}},
      {{200, 150, 1}, std::nullopt, {178, 2}},
      {{320, 180, 1}, std::nullopt, {90, 4}},
      {{500, 300, 1}, std::nullopt, {120, 8}},
      {{200, 120, 1}, VideoRect{-250, -130, 700, 390}, {60, 6}},
      {{200, 120, 1}, VideoRect{-250, -130, 700, 390}, {100, 2}},
      {{200, 120, 1}, VideoRect{-250, -270, 700, 390}, {176, 4}},
      {{200, 120, 2}, VideoRect{-100, -60, 300, 170}, {120, 4}},
  };
  const Picture before = speckles(kSize, 1);
  const Picture other = speckles(kSize, 2);
  for (const auto& [canvas, rect, changed] : cases) {
    ImagePainter partly;
    ASSERT_TRUE(partly.upload(with_rows_of(before, before, {}), {0, 180}));
    Window window(canvas);
    window.paint(partly, rect);
    ASSERT_TRUE(partly.upload(with_rows_of(before, other, changed), changed));
    window.paint(partly, rect);

    ImagePainter wholly;
    ASSERT_TRUE(wholly.upload(with_rows_of(before, other, changed), {0, 180}));
    Window whole(canvas);
    whole.paint(wholly, rect);
    EXPECT_EQ(window.pixels(), whole.pixels()) << canvas.width << " " << changed.from;
    // And the change shows at all.
    ImagePainter old;
    ASSERT_TRUE(old.upload(with_rows_of(before, before, {}), {0, 180}));
    Window unchanged(canvas);
    unchanged.paint(old, rect);
    EXPECT_NE(unchanged.pixels(), whole.pixels()) << canvas.width << " " << changed.from;
  }
}

/// A window of 400 by 300 at the screen's origin, with an empty label for its page.
class Surface : public testing::Test {
 protected:
  /// GTK connects to a display once in a process.
  static void SetUpTestSuite() {
    static const test::Xvfb screen;
    setenv("NO_AT_BRIDGE", "1", true);
    gtk_init(nullptr, nullptr);
  }

  void open(std::optional<Duration> timed_run = std::nullopt,
            Presentation presentation = Presentation::ThroughGl) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* page = gtk_label_new("");
    gtk_container_add(GTK_CONTAINER(box), page);
    gtk_container_add(GTK_CONTAINER(window.get()), box);
    gtk_window_set_default_size(GTK_WINDOW(window.get()), 400, 300);
    surface.emplace(GTK_BOX(box), page, presentation, timed_run,
                    SurfaceEvents{.picture = [this](PictureSize size) { sizes.push_back(size); },
                                  .quit = [this] { quit = true; }});
    gtk_widget_show_all(window.get());
    packets = start_decode_thread(surface->frame_slot());
  }

  void send(const Bytes& unit, std::uint64_t display_choice = 0) {
    packets->send({unit, now_unix_micros(), Clock::now() + 1h, display_choice});
  }

  /// Hands over a picture whose planes hold one value each, in a format the host never sends.
  void put_flat(AVPixelFormat format, PixelLayout layout, std::array<int, 3> values) {
    shared::AvFrame frame(av_frame_alloc());
    frame->format = format;
    frame->width = 41;
    frame->height = 31;
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
      std::fill_n(frame->data[plane], frame->linesize[plane] * (plane ? 16 : 31), values[plane]);
    }
    const auto slot = surface->frame_slot();
    slot->put_picture(slot->generation(), {.picture = {std::move(frame), layout}});
  }

  /// As the decode thread hands it over.
  static void put(VideoSurface& surface, Picture picture) {
    const auto slot = surface.frame_slot();
    slot->put_picture(slot->generation(), {.picture = std::move(picture)});
  }

  /// What of the window the surface asks to be drawn again: taken from the window as soon as the
  /// surface has asked, before it is painted, and then given back to be painted.
  std::optional<GdkRectangle> next_redraw() {
    GdkWindow* drawn = gtk_widget_get_window(window.get());
    std::optional<GdkRectangle> extents;
    test::eventually([&] {
      g_main_context_iteration(nullptr, false);
      const Handle<cairo_region_t, cairo_region_destroy> asked(gdk_window_get_update_area(drawn));
      if (!asked) return false;
      cairo_region_get_extents(asked.get(), &extents.emplace());
      gdk_window_invalidate_region(drawn, asked.get(), true);
      return true;
    });
    return extents;
  }

  static bool run_until(const std::function<bool()>& condition) {
    return test::eventually([&] {
      while (g_main_context_iteration(nullptr, false)) continue;
      return condition();
    });
  }

  /// Whether the screen gets that colour there, give or take what coding loses.
  static bool shows(int x, int y, std::uint32_t colour) {
    return run_until([=] { return has(x, y, colour); });
  }

  /// The same, now.
  static bool has(int x, int y, std::uint32_t colour) {
    const GlibObject<GdkPixbuf> pixel(
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1));
    const guint8* rgb = gdk_pixbuf_read_pixels(pixel.get());
    return std::ranges::all_of(std::array{0, 1, 2}, [=](int i) {
      return std::abs(rgb[i] - static_cast<std::uint8_t>(colour >> (16 - 8 * i))) <= 4;
    });
  }

  test::LogCapture log;
  Handle<GtkWidget, gtk_widget_destroy> window{gtk_window_new(GTK_WINDOW_TOPLEVEL)};
  std::optional<VideoSurface> surface;
  std::optional<Sender<VideoPacket>> packets;
  std::vector<PictureSize> sizes;
  bool quit = false;
};

class EachPresentation : public Surface, public testing::WithParamInterface<Presentation> {};

INSTANTIATE_TEST_SUITE_P(Surface, EachPresentation,
                         testing::Values(Presentation::ThroughGl, Presentation::InMemory));

TEST_P(EachPresentation, ShowsThePictureUprightInItsColoursWhereThePageWantsIt) {
  open(std::nullopt, GetParam());
  EXPECT_TRUE(shows(200, 150, kBackground));
  // A width at which the decoder's rows are longer than the picture's.
  send(test_video({200, 100})[0]);
  EXPECT_TRUE(shows(0, 50, kQuarterColours[0]));
  EXPECT_TRUE(shows(399, 50, kQuarterColours[1]));
  EXPECT_TRUE(shows(0, 249, kQuarterColours[2]));
  EXPECT_TRUE(shows(399, 249, kQuarterColours[3]));
  EXPECT_TRUE(shows(0, 49, kBackground));
  EXPECT_TRUE(shows(0, 250, kBackground));

  surface->set_video_rect({300, 0, 100, 50});
  EXPECT_TRUE(shows(300, 0, kQuarterColours[0]));
  EXPECT_TRUE(shows(0, 50, kBackground));

  surface->clear_video();
  EXPECT_TRUE(shows(300, 0, kBackground));
  packets = start_decode_thread(surface->frame_slot());
  send(test_video({100, 100})[0]);
  EXPECT_TRUE(shows(50, 0, kQuarterColours[0]));

  gtk_window_resize(GTK_WINDOW(window.get()), 600, 400);
  EXPECT_TRUE(shows(499, 399, kQuarterColours[3]));
  EXPECT_TRUE(shows(500, 399, kBackground));
}

/// A picture drawn twice its size, 50 rows below the window's top, that turns black in a band of
/// rows, and then comes again as a keyframe.
TEST_P(EachPresentation, AsksToRedrawOnlyTheRowsThatAChangeReaches) {
  open(std::nullopt, GetParam());
  const Picture before = halves({200, 100});
  Picture black = with_rows_of(before, before, {});
  std::fill_n(black.frame->data[0], black.frame->linesize[0] * black.frame->height, 16);
  put(*surface, with_rows_of(before, before, {}));
  ASSERT_TRUE(shows(50, 150, 0xFFFFFF));

  put(*surface, with_rows_of(before, black, {40, 4}));
  const auto band = next_redraw();
  ASSERT_TRUE(band);
  EXPECT_EQ(band->x, 0);
  EXPECT_EQ(band->width, 400);
  EXPECT_LE(band->y, 130);
  EXPECT_GE(band->y + band->height, 138);
  // And the few rows around it that the filters reach.
  EXPECT_LE(band->height, 30);
  EXPECT_TRUE(shows(50, 134, 0x000000));
  EXPECT_TRUE(shows(50, 150, 0xFFFFFF));

  Picture keyframe = with_rows_of(before, black, {40, 4});
  keyframe.frame->pict_type = AV_PICTURE_TYPE_I;
  put(*surface, std::move(keyframe));
  const auto all = next_redraw();
  ASSERT_TRUE(all);
  EXPECT_EQ(std::tuple(all->x, all->y, all->width, all->height), std::tuple(0, 0, 400, 300));
}

/// Fills the GL area's buffer with magenta at the start of its next render, so that what the render
/// leaves alone shows.
void mark_next_render() {
  const auto mark = [](GSignalInvocationHint*, guint, const GValue*, gpointer) -> gboolean {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return false;
  };
  g_signal_add_emission_hook(g_signal_lookup("render", GTK_TYPE_GL_AREA), 0, mark, nullptr,
                             nullptr);
}

/// As above, and only the rows that the band reaches are rendered again.
TEST_F(Surface, RendersOnlyTheRowsThatAChangeReaches) {
  constexpr std::uint32_t kMarked = 0xFF00FF;
  open();
  const Picture before = halves({200, 100});
  Picture black = with_rows_of(before, before, {});
  std::fill_n(black.frame->data[0], black.frame->linesize[0] * black.frame->height, 16);
  put(*surface, with_rows_of(before, before, {}));
  ASSERT_TRUE(shows(50, 150, 0xFFFFFF));

  mark_next_render();
  put(*surface, with_rows_of(before, black, {40, 4}));
  EXPECT_TRUE(shows(50, 134, 0x000000));
  EXPECT_TRUE(shows(50, 128, 0xFFFFFF));
  EXPECT_TRUE(shows(50, 140, 0xFFFFFF));
  EXPECT_TRUE(run_until([] {
    return std::ranges::all_of(std::array{0, 60, 110, 160, 299},
                               [](int y) { return has(50, y, kMarked); });
  }));

  mark_next_render();
  Picture keyframe = with_rows_of(before, black, {40, 4});
  keyframe.frame->pict_type = AV_PICTURE_TYPE_I;
  put(*surface, std::move(keyframe));
  EXPECT_TRUE(shows(50, 0, kBackground));
  EXPECT_TRUE(shows(50, 60, 0xFFFFFF));
  EXPECT_TRUE(shows(50, 299, kBackground));
}

TEST_F(Surface, OutlastsARectangleThatMakesNoSense) {
  open();
  put_flat(AV_PIX_FMT_YUV420P, PixelLayout::I420, {235, 128, 128});
  EXPECT_TRUE(shows(200, 150, 0xFFFFFF));
  surface->set_video_rect({0, 0, -400, -300});
  EXPECT_TRUE(shows(200, 150, kBackground));
  surface->set_video_rect({0, 0, 400, 300});
  put_flat(AV_PIX_FMT_YUVJ420P, PixelLayout::I420, {235, 128, 128});
  EXPECT_TRUE(shows(200, 150, 0xEBEBEB));
}

TEST_P(EachPresentation, GivesUpOnALayoutThatItCannotDraw) {
  open(std::nullopt, GetParam());
  put_flat(AV_PIX_FMT_NV12, PixelLayout::Nv12, {});
  EXPECT_TRUE(run_until([&] { return log.contains("no picture: Nv12 pictures are not drawn"); }));
}

TEST_F(Surface, AnnouncesEachNewSizeAndDisplayEvenWhileHidden) {
  constexpr PictureSize kSmall{64, 48};
  constexpr PictureSize kLarge{128, 96};
  const Bytes small = test_video(kSmall)[0];
  const Bytes large = test_video(kLarge)[0];
  open();
  gtk_widget_hide(window.get());
  const auto announced = [this](std::size_t count) {
    return run_until([&] { return sizes.size() >= count; });
  };

  send(small, 1);
  ASSERT_TRUE(announced(1));
  send(large, 1);
  ASSERT_TRUE(announced(2));
  send(large, 2);
  ASSERT_TRUE(announced(3));
  surface->clear_video();
  packets = start_decode_thread(surface->frame_slot());
  send(large, 2);
  ASSERT_TRUE(announced(4));
  EXPECT_THAT(sizes, ElementsAre(kSmall, kLarge, kLarge, kLarge));
}

TEST_P(EachPresentation, CountsEachPictureOnceAndQuitsAfterATimedRun) {
  const auto units = test_video({200, 100}, 2);
  open(1us, GetParam());
  send(units[0]);
  EXPECT_TRUE(shows(0, 50, kQuarterColours[0]));
  surface->set_video_rect({300, 0, 100, 50});
  EXPECT_TRUE(shows(300, 0, kQuarterColours[0]));
  send(units[1]);
  EXPECT_TRUE(run_until([this] { return quit; }));
  EXPECT_THAT(log.text(), testing::ContainsRegex("whole run: .* frames=1 skipped=0"));
  EXPECT_EQ(sizes.size(), 1);
}

/// A picture whose planes run smoothly from side to side and from top to bottom, so that rounding
/// and the filters' small differences stay small, but a wrong matrix, range, fit or row order
/// does not.
Picture ramps(PictureSize size, bool full_range) {
  shared::AvFrame frame(av_frame_alloc());
  // As the decoder gives them.
  frame->format = full_range ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  frame->color_range = full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  frame->width = static_cast<int>(size.width);
  frame->height = static_cast<int>(size.height);
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  const auto fill = [&](int plane, int width, int height, auto value) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        frame->data[plane][y * frame->linesize[plane] + x] =
            static_cast<std::uint8_t>(value(1.0 * x / width, 1.0 * y / height));
      }
    }
  };
  const int chroma_width = (frame->width + 1) / 2;
  const int chroma_height = (frame->height + 1) / 2;
  fill(0, frame->width, frame->height, [](double x, double y) { return 30 + 150 * x + 40 * y; });
  fill(1, chroma_width, chroma_height, [](double, double y) { return 70 + 110 * y; });
  fill(2, chroma_width, chroma_height, [](double x, double y) { return 180 - 70 * x - 40 * y; });
  return {std::move(frame), PixelLayout::I420};
}

/// Two windows side by side, each with a surface of its own.
class SideBySide : public Surface {
 protected:
  struct Road {
    Handle<GtkWidget, gtk_widget_destroy> window{gtk_window_new(GTK_WINDOW_TOPLEVEL)};
    std::optional<VideoSurface> surface;
    int x = 0;
  };

  static constexpr int kApart = 320;

  explicit SideBySide(std::array<Presentation, 2> presentations) {
    for (int index = 0; index < 2; ++index) {
      Road& road = roads[index];
      road.x = index * kApart;
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      GtkWidget* page = gtk_label_new("");
      gtk_container_add(GTK_CONTAINER(box), page);
      gtk_container_add(GTK_CONTAINER(road.window.get()), box);
      gtk_window_set_default_size(GTK_WINDOW(road.window.get()), 300, 220);
      gtk_window_move(GTK_WINDOW(road.window.get()), road.x, 0);
      road.surface.emplace(GTK_BOX(box), page, presentations[index], std::nullopt,
                           SurfaceEvents{.picture = [](PictureSize) {}, .quit = [] {}});
      gtk_widget_show_all(road.window.get());
    }
  }

  void show(PictureSize size, bool full_range) {
    for (Road& road : roads) put(road, ramps(size, full_range));
  }

  /// The same again, but brighter in the `band` of rows: a picture that changed only there.
  void show_band(PictureSize size, bool full_range, Span band) {
    for (Road& road : roads) {
      Picture picture = ramps(size, full_range);
      AVFrame& frame = *picture.frame;
      for (auto row = band.from; row < band.from + band.length; ++row) {
        std::uint8_t* pixels = frame.data[0] + row * frame.linesize[0];
        std::transform(pixels, pixels + frame.width, pixels,
                       [](std::uint8_t value) { return std::min(value + kBrightening, 235); });
      }
      put(road, std::move(picture));
    }
  }

  static void put(Road& road, Picture picture) { Surface::put(*road.surface, std::move(picture)); }

  void resize(int width, int height) {
    for (Road& road : roads) gtk_window_resize(GTK_WINDOW(road.window.get()), width, height);
  }

  /// Both at that size, with nothing on them but the background.
  bool blank(int width, int height) {
    resize(width, height);
    for (Road& road : roads) road.surface->clear_video();
    return run_until([&] {
      return std::ranges::all_of(roads,
                                 [&](const Road& road) { return blank(road, width, height); });
    });
  }

  static bool blank(const Road& road, int width, int height) {
    const auto pixels = screen(road.x, width, height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (pixels[i] != static_cast<std::uint8_t>(kBackground >> (16 - 8 * (i % 3)))) return false;
    }
    return true;
  }

  /// The greatest difference of any channel of any pixel, once both show the picture at `inside`,
  /// and at least that much green there.
  int difference(int width, int height, std::pair<int, int> inside, int least_green = 0) {
    int most = 255;
    run_until([&] {
      const auto left = screen(roads[0].x, width, height);
      const auto right = screen(roads[1].x, width, height);
      const auto at = 3 * (inside.second * width + inside.first);
      if (left[at] == (kBackground >> 16) || right[at] == (kBackground >> 16)) return false;
      if (std::min(left[at + 1], right[at + 1]) < least_green) return false;
      most = 0;
      for (std::size_t i = 0; i < left.size(); ++i) {
        most = std::max(most, std::abs(left[i] - right[i]));
      }
      return most <= kTolerance;
    });
    return most;
  }

  /// What codings lose in a flat colour, as the end-to-end tests allow it.
  static constexpr int kTolerance = 6;
  /// Enough to see, and little enough that the two filters' small differences at its edge stay
  /// within the tolerance.
  static constexpr int kBrightening = 24;
  std::array<Road, 2> roads;

  static std::vector<int> screen(int x, int width, int height) {
    const GlibObject<GdkPixbuf> pixels(
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, 0, width, height));
    const guint8* bytes = gdk_pixbuf_read_pixels(pixels.get());
    const int stride = gdk_pixbuf_get_rowstride(pixels.get());
    std::vector<int> channels;
    for (int y = 0; y < height; ++y) {
      for (int i = 0; i < width * 3; ++i) channels.push_back(bytes[y * stride + i]);
    }
    return channels;
  }
};

/// The same picture drawn both ways.
class BothRoads : public SideBySide {
 protected:
  BothRoads() : SideBySide({Presentation::ThroughGl, Presentation::InMemory}) {}
};

TEST_F(BothRoads, DrawTheSamePixels) {
  const struct {
    PictureSize picture;
    bool full_range;
    std::optional<VideoRect> rect;
    int width;
    int height;
    /// Where only the picture at this size is drawn.
    std::pair<int, int> inside;
    /// The picture before, at another size.
    bool resized = false;
    /// Then the picture brightens only in these rows, and `inside` is in them.
    std::optional<Span> band;
  } cases[] = {
      // Odd, with bars above and below, and at the sides.
      {{201, 101}, false, std::nullopt, 300, 220, {150, 110}},
      {{201, 101}, false, std::nullopt, 250, 240, {125, 120}},
      {{41, 31}, false, std::nullopt, 300, 220, {150, 110}},
      {{41, 31}, false, std::nullopt, 310, 240, {2, 120}, true},
      // Letterboxed in the page's rectangle, which the picture fills in height.
      {{201, 101}, false, VideoRect{30, 20, 240, 100}, 300, 220, {150, 70}},
      {{64, 48}, true, VideoRect{10, 10, 150, 200}, 300, 220, {85, 110}},
      // Larger than the window, cut at its edge.
      {{201, 101}, false, VideoRect{-100, 50, 600, 300}, 300, 220, {200, 200}},
      // Pinched in, so that the picture reaches past the window on every side: a little, more,
      // and four times each way, where the page lets it go no further.
      {{201, 101}, false, VideoRect{-120, -60, 420, 300}, 300, 220, {150, 110}},
      {{201, 101}, false, VideoRect{-300, -200, 900, 620}, 300, 220, {150, 110}},
      {{201, 101}, true, VideoRect{-1000, -500, 1200, 880}, 300, 220, {150, 110}},
      // Pinched in and moved about, from one corner as far as the page allows to the other.
      {{201, 101}, false, VideoRect{-13, -7, 420, 300}, 300, 220, {150, 110}},
      {{201, 101}, false, VideoRect{-311, -203, 900, 620}, 300, 220, {150, 110}},
      {{201, 101}, false, VideoRect{-347, -251, 900, 620}, 300, 220, {150, 110}},
      {{201, 101}, false, VideoRect{-600, -400, 900, 620}, 300, 220, {150, 110}},
      // A change in one band of rows: in the middle, at the top and at the bottom, and zoomed.
      {{201, 101}, false, std::nullopt, 300, 220, {150, 110}, false, Span{50, 4}},
      {{201, 101}, false, std::nullopt, 300, 220, {150, 36}, false, Span{0, 2}},
      {{201, 101}, false, std::nullopt, 300, 220, {150, 184}, false, Span{99, 2}},
      {{201, 101}, false, VideoRect{-311, -203, 900, 620}, 300, 220, {150, 90}, false, Span{44, 6}},
  };
  for (const auto& [picture, full_range, rect, width, height, inside, resized, band] : cases) {
    if (resized) {
      resize(width, height);
    } else {
      ASSERT_TRUE(blank(width, height)) << width << "x" << height;
      for (Road& road : roads) {
        if (rect) road.surface->set_video_rect(*rect);
      }
      show(picture, full_range);
    }
    const auto shown = [&] {
      return testing::Message() << picture.width << "x" << picture.height << " in " << width << "x"
                                << height << (rect ? " zoomed" : "");
    };
    const int green =
        screen(roads[0].x, width, height)[3 * (inside.second * width + inside.first) + 1];
    EXPECT_LE(difference(width, height, inside), kTolerance) << shown();
    if (band) {
      show_band(picture, full_range, *band);
      EXPECT_LE(difference(width, height, inside, green + kBrightening / 2), kTolerance)
          << shown() << " changed from row " << band->from;
    }
  }
}

/// The same road twice: the left window is shown a picture and then the next, and draws only what
/// changed; the right one is shown the next alone, and draws all of it.
class OneRoadTwice : public SideBySide, public testing::WithParamInterface<Presentation> {
 protected:
  OneRoadTwice() : SideBySide({GetParam(), GetParam()}) {}

  std::vector<int> left(int width, int height) { return screen(roads[0].x, width, height); }
  std::vector<int> right(int width, int height) { return screen(roads[1].x, width, height); }
};

INSTANTIATE_TEST_SUITE_P(Surface, OneRoadTwice,
                         testing::Values(Presentation::ThroughGl, Presentation::InMemory));

TEST_P(OneRoadTwice, DrawsAChangeAsItDrawsTheWholePicture) {
  constexpr PictureSize kSize{201, 101};
  const Picture before = speckles(kSize, 1);
  const Picture other = speckles(kSize, 2);
  const std::optional<VideoRect> zoomed = VideoRect{-311, -203, 900, 620};
  const std::optional<VideoRect> moved = VideoRect{-347, -101, 900, 620};
  const struct {
    const char* what;
    std::optional<VideoRect> rect;
    Picture after;
    /// Whether the change shows in the window.
    bool shows = true;
    /// Between the two pictures: the windows' new size, or the pictures' new place.
    std::optional<std::pair<int, int>> resized = std::nullopt;
    std::optional<VideoRect> rect_after = std::nullopt;
  } cases[] = {
      {"a band in the middle", std::nullopt, with_rows_of(before, other, {50, 4})},
      {"the first rows", std::nullopt, with_rows_of(before, other, {0, 2})},
      {"the odd last row", std::nullopt, with_rows_of(before, other, {100, 1})},
      {"zoomed, at the window's top edge", zoomed, with_rows_of(before, other, {24, 4})},
      {"zoomed, in the middle", zoomed, with_rows_of(before, other, {60, 6})},
      {"zoomed, out of sight", zoomed, with_rows_of(before, other, {96, 4}), false},
      {"nothing", std::nullopt, with_rows_of(before, before, {}), false},
      {"another size", std::nullopt, speckles({64, 48}, 2)},
      {"in a resized window", std::nullopt, with_rows_of(before, other, {50, 4}), true,
       std::pair{260, 240}},
      {"moved", zoomed, with_rows_of(before, other, {60, 6}), true, std::nullopt, moved},
  };
  for (const auto& [what, rect, after, shows, resized, rect_after] : cases) {
    const auto [width, height] = resized.value_or(std::pair{300, 220});
    ASSERT_TRUE(blank(300, 220)) << what;
    for (Road& road : roads) {
      if (rect) road.surface->set_video_rect(*rect);
      put(road, with_rows_of(before, before, {}));
    }
    ASSERT_TRUE(run_until([&] {
      const auto drawn = left(300, 220);
      return !blank(roads[0], 300, 220) && drawn == right(300, 220);
    })) << what;
    const auto shown_before = left(300, 220);

    if (resized) resize(width, height);
    roads[1].surface->clear_video();
    ASSERT_TRUE(run_until([&] { return blank(roads[1], width, height); })) << what;
    if (rect_after) roads[0].surface->set_video_rect(*rect_after);
    put(roads[0], with_rows_of(after, after, {}));
    if (const auto last = rect_after ? rect_after : rect) roads[1].surface->set_video_rect(*last);
    put(roads[1], with_rows_of(after, after, {}));
    // Where the right one shows anything, it has drawn the picture.
    EXPECT_TRUE(run_until([&] { return left(width, height) == right(width, height); })) << what;
    if (shows && !resized) {
      EXPECT_NE(left(width, height), shown_before) << what;
    }
  }
}

}  // namespace
}  // namespace dorvik::app
