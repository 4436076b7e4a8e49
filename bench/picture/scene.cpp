#include "bench/picture/scene.h"

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include <cairo.h>

#include "base/src/handle.h"

namespace dorvik::bench {
namespace {

using Surface = Handle<cairo_surface_t, cairo_surface_destroy>;
using Canvas = Handle<cairo_t, cairo_destroy>;
using Pattern = Handle<cairo_pattern_t, cairo_pattern_destroy>;

std::size_t row_bytes(host::PixelSize screen) {
  return screen.width * host::BgrxPicture::kPixelBytes;
}
std::size_t screen_bytes(host::PixelSize screen) { return row_bytes(screen) * screen.height; }

Scene blank_scene(host::PixelSize screen, std::size_t screens) {
  return {.size = screen,
          .pixels = Bytes(screens * screen_bytes(screen) + host::BgrxPicture::kPadding),
          .starts = {0}};
}

Canvas canvas_on(Scene& scene, std::size_t screen) {
  const Surface surface(cairo_image_surface_create_for_data(
      &scene.pixels[screen * screen_bytes(scene.size)], CAIRO_FORMAT_RGB24,
      static_cast<int>(scene.size.width), static_cast<int>(scene.size.height),
      static_cast<int>(row_bytes(scene.size))));
  return Canvas(cairo_create(surface.get()));
}

/// Small black words on white from edge to edge, the same at every call.
void write_page(cairo_t* canvas, host::PixelSize screen) {
  constexpr unsigned kLineHeight = 20;
  constexpr std::size_t kLineLength = 230;  // On a 1920 wide screen.
  cairo_set_source_rgb(canvas, 1, 1, 1);
  cairo_paint(canvas);
  cairo_set_source_rgb(canvas, 0, 0, 0);
  cairo_select_font_face(canvas, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(canvas, 14);
  std::minstd_rand random;
  // As many letters to a line as fill the screen's width.
  const std::size_t length = kLineLength * screen.width / 1920;
  for (unsigned top = 0; top < screen.height; top += kLineHeight) {
    std::string line(length, ' ');
    for (char& letter : line) {
      if (random() % 6 != 0) letter = static_cast<char>('a' + random() % 26);
    }
    cairo_move_to(canvas, 0, top + 15);
    cairo_show_text(canvas, line.c_str());
  }
}

/// A window full of text on a shaded background.
Scene still_desktop(host::PixelSize screen) {
  Scene scene = blank_scene(screen, 1);
  const Canvas canvas = canvas_on(scene, 0);
  const Pattern shade(cairo_pattern_create_linear(0, 0, screen.width, screen.height));
  cairo_pattern_add_color_stop_rgb(shade.get(), 0, 0.24, 0.35, 0.5);
  cairo_pattern_add_color_stop_rgb(shade.get(), 1, 0.1, 0.1, 0.2);
  cairo_set_source(canvas.get(), shade.get());
  cairo_paint(canvas.get());
  cairo_rectangle(canvas.get(), 200, 140, 800, 600);
  cairo_clip(canvas.get());
  write_page(canvas.get(), screen);
  return scene;
}

Scene scrolling_page(host::PixelSize screen) {
  constexpr std::size_t kRowsPerFrame = 6;
  Scene scene = blank_scene(screen, 2);
  for (const std::size_t page : {0, 1}) write_page(canvas_on(scene, page).get(), screen);
  for (std::size_t row = kRowsPerFrame; row < screen.height; row += kRowsPerFrame) {
    scene.starts.push_back(row * row_bytes(screen));
  }
  return scene;
}

/// Coloured clouds without an edge, with detail at every scale as a photograph has.
Pattern clouds() {
  constexpr int kSide = 1024;
  const Surface sky(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide));
  const Canvas canvas(cairo_create(sky.get()));
  std::mt19937 random;
  for (int side = 4, layers = 1; side < kSide; side *= 2, ++layers) {
    std::vector<std::uint32_t> noise(static_cast<std::size_t>(side) * side);
    for (std::uint32_t& pixel : noise) pixel = random();
    const Surface layer(cairo_image_surface_create_for_data(
        reinterpret_cast<std::uint8_t*>(noise.data()), CAIRO_FORMAT_RGB24, side, side, 4 * side));
    cairo_save(canvas.get());
    cairo_scale(canvas.get(), 1.0 * kSide / side, 1.0 * kSide / side);
    cairo_set_source_surface(canvas.get(), layer.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(canvas.get()), CAIRO_EXTEND_REPEAT);
    cairo_paint_with_alpha(canvas.get(), 1.0 / layers);
    cairo_restore(canvas.get());
  }
  Pattern pattern(cairo_pattern_create_for_surface(sky.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  return pattern;
}

/// The camera circles, rolls and zooms, so no part of a picture is a plain copy of the last one.
Scene moving_pictures(host::PixelSize screen) {
  constexpr std::size_t kFrames = 30;
  const Pattern sky = clouds();
  Scene scene = blank_scene(screen, kFrames);
  scene.starts.resize(kFrames);
  for (std::size_t frame = 0; frame < kFrames; ++frame) {
    const double phase = 2 * std::numbers::pi * static_cast<double>(frame) / kFrames;
    const double zoom = 1.3 + 0.05 * std::cos(phase);
    const Canvas canvas = canvas_on(scene, frame);
    cairo_translate(canvas.get(), screen.width / 2.0 + 30 * std::cos(phase),
                    screen.height / 2.0 + 30 * std::sin(phase));
    cairo_rotate(canvas.get(), 0.04 * std::sin(phase));
    cairo_scale(canvas.get(), zoom, zoom);
    cairo_set_source(canvas.get(), sky.get());
    cairo_paint(canvas.get());
    scene.starts[frame] = frame * screen_bytes(screen);
  }
  return scene;
}

}  // namespace

Result<Scene> paint_scene(std::string_view name, host::PixelSize screen) {
  if (name == "still") return still_desktop(screen);
  if (name == "scrolling") return scrolling_page(screen);
  if (name == "moving") return moving_pictures(screen);
  return fail("no scene is called {}", name);
}

}  // namespace dorvik::bench
