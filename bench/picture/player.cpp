// Plays a scene over the whole of the X screen until it is killed, and stamps every picture and
// every click on it. It prints one line once the scene shows.
//   bench_player still|scrolling|moving
#include <algorithm>
#include <cstdio>

#include <sys/shm.h>
#include <xcb/shm.h>

#include "bench/picture/stamp.h"
#include "bench/picture/x_events.h"

namespace dorvik::bench {
namespace {

using test::must;

class Player {
 public:
  explicit Player(std::string_view scene) : scene_(must(paint_scene(scene, screen_))) {
    const std::uint32_t attributes[] = {/*override_redirect=*/true, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(x_, XCB_COPY_FROM_PARENT, window_, display_.root(), 0, 0, screen_.width,
                      screen_.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, attributes);
    xcb_map_window(x_, window_);
    xcb_create_gc(x_, brush_, window_, 0, nullptr);
    share_pixels();
    show_frame();
  }

  [[noreturn]] void play() {
    Instant due = Clock::now();
    while (true) {
      // Like a monitor, it never catches up on the pictures that it was too late for.
      while (due <= Clock::now()) due += scene_.moves() ? kFramePeriod : 1h;
      while (const auto event = next_event(display_, due)) {
        if (host::event_code(event) != XCB_BUTTON_PRESS) continue;
        stamp_.count_click();
        draw_stamp();
      }
      show_frame();
    }
  }

 private:
  void share_pixels() {
    const int id = shmget(IPC_PRIVATE, scene_.pixels.size(), IPC_CREAT | 0600);
    if (id < 0) must(Result<>(os_failure()));
    std::ranges::copy(scene_.pixels, static_cast<std::uint8_t*>(shmat(id, nullptr, 0)));
    shmctl(id, IPC_RMID, nullptr);
    // The moving scene of a large screen takes a gigabyte; the server reads it from the segment.
    Bytes().swap(scene_.pixels);
    must(display_.check(xcb_shm_attach_checked(x_, segment_, id, /*read_only=*/true)));
  }

  void show_frame() {
    // No picture of the screen is to be taken between the frame and its stamp.
    xcb_grab_server(x_);
    xcb_shm_put_image(x_, window_, brush_, screen_.width, screen_.height, 0, 0, screen_.width,
                      screen_.height, 0, 0, display_.depth(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                      /*send_event=*/false, segment_, scene_.start_of(frame_++));
    stamp_.count_frame();
    draw_stamp();
    xcb_ungrab_server(x_);
    display_.sync();
  }

  void draw_stamp() {
    for (int square = 0; square < Stamp::kSquares; ++square) {
      const std::uint32_t colour = stamp_.colour(square);
      const xcb_rectangle_t place = Stamp::place(screen_, square);
      xcb_change_gc(x_, brush_, XCB_GC_FOREGROUND, &colour);
      xcb_poly_fill_rectangle(x_, window_, brush_, 1, &place);
    }
  }

  host::XDisplay display_ = must(host::connect_display());
  host::PixelSize screen_ = display_.size();
  Scene scene_;
  xcb_connection_t* x_ = display_.connection();
  xcb_window_t window_ = xcb_generate_id(x_);
  xcb_gcontext_t brush_ = xcb_generate_id(x_);
  xcb_shm_seg_t segment_ = xcb_generate_id(x_);
  std::size_t frame_ = 0;
  Stamp stamp_;
};

}  // namespace
}  // namespace dorvik::bench

int main(int count, char** arguments) {
  using namespace dorvik;
  bench::Player player(count == 2 ? arguments[1] : "");
  std::puts("playing");
  std::fflush(stdout);
  player.play();
}
