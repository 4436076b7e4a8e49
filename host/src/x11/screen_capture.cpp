#include "host/src/x11/screen_capture.h"

#include <utility>

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/shm.h>

namespace dorvik::host {
namespace {

constexpr std::uint32_t kAllPlanes = 0xFFFFFFFF;

}  // namespace

Result<ScreenCapture> setup_capture() {
  auto connected = connect_display();
  if (!connected) return fail(connected);
  ScreenCapture capture(std::move(*connected));
  const XDisplay& display = capture.display_;
  if (display.bits_per_pixel() != 32 || (display.depth() != 24 && display.depth() != 32)) {
    return fail("the X screen is {} bits per pixel at depth {}; 32 at depth 24 or 32 is needed",
                display.bits_per_pixel(), display.depth());
  }
  display.watch_size();

  const auto shm = display.find_extension(xcb_shm_id);
  if (!shm) return fail(shm);
  if (*shm != nullptr) {
    if (auto segment = capture.attach_segment()) {
      capture.segment_ = std::move(*segment);
    } else {
      kX11Log.warn("MIT-SHM unavailable, copying through the socket: {}", segment.error());
    }
  }

  const auto damage_extension = display.find_extension(xcb_damage_id);
  if (!damage_extension) return fail(damage_extension);
  if (*damage_extension != nullptr) {
    const auto damage = capture.create_damage(**damage_extension);
    if (!damage) return fail(damage);
    capture.damage_ = *damage;
  } else {
    kX11Log.warn("no DAMAGE extension: every frame is treated as new");
  }

  kX11Log.info("capturing the X screen", field("width", display.size().width),
               field("height", display.size().height), field("shm", capture.segment_.has_value()),
               field("damage", capture.damage_.has_value()));
  return capture;
}

Result<ScreenCapture::Segment> ScreenCapture::attach_segment() const {
  const int memory_id = shmget(IPC_PRIVATE, BgrxPicture::buffer_bytes(size()), IPC_CREAT | 0600);
  if (memory_id < 0) return os_failure();
  void* address = shmat(memory_id, nullptr, 0);
  const int attach_error = errno;
  // Linux still lets the server attach a marked segment, and now not even a crash leaves it behind.
  shmctl(memory_id, IPC_RMID, nullptr);
  if (reinterpret_cast<std::intptr_t>(address) == -1) return os_failure(attach_error);

  Segment segment{.id = xcb_generate_id(display_.connection())};
  segment.memory.reset(static_cast<std::uint8_t*>(address));
  const auto attached = display_.check(
      xcb_shm_attach_checked(display_.connection(), segment.id, memory_id, /*read_only=*/false));
  if (!attached) return fail(attached);
  return segment;
}

Result<ScreenCapture::Damage> ScreenCapture::create_damage(
    const xcb_query_extension_reply_t& extension) const {
  xcb_connection_t* connection = display_.connection();
  const auto version =
      display_.reply(xcb_damage_query_version_reply, xcb_damage_query_version(connection, 1, 1));
  if (!version) return fail(version);

  const Damage damage{.id = xcb_generate_id(connection),
                      .notify_event = extension.first_event + XCB_DAMAGE_NOTIFY};
  const auto created = display_.check(xcb_damage_create_checked(
      connection, damage.id, display_.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
  if (!created) return fail(created);
  return damage;
}

Result<bool> ScreenCapture::wait_for_damage(Duration timeout) {
  auto taken = take_events();
  if (taken && !damage_pending_) {
    wait_for_events(timeout);
    taken = take_events();
  }
  if (!taken) return fail(taken);
  if (!damage_) return true;
  if (!std::exchange(damage_pending_, false)) return false;

  // The server reports the next change only after this. It comes before the grab, so none is lost.
  xcb_damage_subtract(display_.connection(), damage_->id, XCB_NONE, XCB_NONE);
  if (auto sent = display_.flush(); !sent) return fail(sent);
  return true;
}

Result<> ScreenCapture::take_events() {
  while (const XEvent event = display_.next_event()) {
    const int code = event_code(event);
    if (code == 0) {
      kX11Log.warn("X error: {}", x_error_text(reinterpret_cast<xcb_generic_error_t&>(*event)));
    } else if (code == XCB_CONFIGURE_NOTIFY || (damage_ && code == damage_->notify_event)) {
      damage_pending_ = true;
    } else {
      kX11Log.trace("X event: {}", code);
    }
  }
  return display_.status();
}

void ScreenCapture::wait_for_events(Duration timeout) const {
  pollfd socket{.fd = xcb_get_file_descriptor(display_.connection()), .events = POLLIN};
  // Whole milliseconds would make the caller either late or spin through the last one.
  const timespec limit{.tv_sec = timeout / 1s, .tv_nsec = timeout % 1s / 1ns};
  const int ready = ppoll(&socket, 1, &limit, nullptr);
  kX11Log.trace("waited for damage", field("ready", ready), field("revents", socket.revents),
                field("timeout", timeout / 1ms));
}

Result<BgrxPicture> ScreenCapture::grab_frame() {
  // A screen that has grown would silently give its old corner. Both answers take one round trip.
  const auto asked = xcb_get_geometry(display_.connection(), display_.root());
  const auto pixels = segment_ ? grab_into_segment() : grab_through_socket();
  const auto geometry = display_.reply(xcb_get_geometry_reply, asked);
  if (!geometry) return fail(geometry);
  if (const PixelSize now{(*geometry)->width, (*geometry)->height}; now != size()) {
    return fail("the X screen changed its size to {}x{}", now.width, now.height);
  }
  if (!pixels) return fail(pixels);
  return BgrxPicture::packed(*pixels, size());
}

Result<ByteView> ScreenCapture::grab_into_segment() {
  const auto grabbed = display_.reply(
      xcb_shm_get_image_reply,
      xcb_shm_get_image(display_.connection(), display_.root(), 0, 0, size().width, size().height,
                        kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id, 0));
  if (!grabbed) return fail(grabbed);
  return ByteView(segment_->memory.get(), BgrxPicture::buffer_bytes(size()));
}

Result<ByteView> ScreenCapture::grab_through_socket() {
  auto image =
      display_.reply(xcb_get_image_reply,
                     xcb_get_image(display_.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                                   display_.root(), 0, 0, size().width, size().height, kAllPlanes));
  if (!image) return fail(image);
  image_ = std::move(*image);
  return ByteView(xcb_get_image_data(image_.get()), xcb_get_image_data_length(image_.get()));
}

}  // namespace dorvik::host
