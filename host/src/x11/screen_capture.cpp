#include "host/src/x11/screen_capture.h"

#include <cstring>
#include <numeric>
#include <utility>

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

namespace dorvik::host {
namespace {

constexpr std::uint32_t kAllPlanes = 0xFFFFFFFF;
/// Past this many, changed parts are taken as the one rectangle around them: each costs a request.
constexpr std::size_t kMostRects = 16;
/// Changes larger than this share of the screen are grabbed whole, in one request and no copy.
constexpr std::uint64_t kPartialShare = 2;

PixelRect clipped(const xcb_rectangle_t& rect, PixelSize screen) {
  const auto clamp = [](int value, std::uint32_t most) {
    return static_cast<std::uint32_t>(std::clamp(value, 0, static_cast<int>(most)));
  };
  const std::uint32_t left = clamp(rect.x, screen.width);
  const std::uint32_t top = clamp(rect.y, screen.height);
  return {left, top, clamp(rect.x + rect.width, screen.width) - left,
          clamp(rect.y + rect.height, screen.height) - top};
}

std::uint64_t total_area(const std::vector<PixelRect>& rects) {
  return std::accumulate(
      rects.begin(), rects.end(), std::uint64_t{0},
      [](std::uint64_t sum, const PixelRect& rect) { return sum + rect.area(); });
}

/// Rows packed one after the other into their place in the picture.
void copy_rows(const std::uint8_t* from, std::uint8_t* picture, PixelSize screen,
               const PixelRect& rect) {
  const std::size_t row = rect.width * BgrxPicture::kPixelBytes;
  const std::size_t stride = screen.width * BgrxPicture::kPixelBytes;
  std::uint8_t* to = picture + rect.y * stride + rect.x * BgrxPicture::kPixelBytes;
  for (std::uint32_t line = 0; line < rect.height; ++line, from += row, to += stride) {
    std::memcpy(to, from, row);
  }
}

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
    if (auto segment = capture.attach_segment(BgrxPicture::buffer_bytes(capture.size()))) {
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
  if (!capture.segment_) capture.pixels_ = Bytes(BgrxPicture::buffer_bytes(capture.size()));

  kX11Log.info("capturing the X screen", field("width", display.size().width),
               field("height", display.size().height), field("shm", capture.segment_.has_value()),
               field("damage", capture.damage_.has_value()));
  return capture;
}

Result<ScreenCapture::Segment> ScreenCapture::attach_segment(std::size_t bytes) const {
  const int memory_id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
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
                      .notify_event = extension.first_event + XCB_DAMAGE_NOTIFY,
                      .parts = create_region()};
  const auto created = display_.check(xcb_damage_create_checked(
      connection, damage.id, display_.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
  if (!created) return fail(created);
  return damage;
}

std::uint32_t ScreenCapture::create_region() const {
  // Without it every change is taken as one of the whole screen.
  const auto extension = display_.find_extension(xcb_xfixes_id);
  if (!extension || *extension == nullptr) return XCB_NONE;
  xcb_connection_t* connection = display_.connection();
  const auto version =
      display_.reply(xcb_xfixes_query_version_reply, xcb_xfixes_query_version(connection, 2, 0));
  if (!version || (*version)->major_version < 2) return XCB_NONE;
  const std::uint32_t region = xcb_generate_id(connection);
  if (!display_.check(xcb_xfixes_create_region_checked(connection, region, 0, nullptr))) {
    return XCB_NONE;
  }
  return region;
}

Result<bool> ScreenCapture::wait_for_damage(Duration timeout) {
  auto taken = take_events();
  if (taken && !damage_pending_) {
    wait_for_events(timeout);
    taken = take_events();
  }
  if (!taken) return fail(taken);
  if (!damage_) {
    changed_.reset();
    return true;
  }
  if (!std::exchange(damage_pending_, false)) return false;

  // The server reports the next change only after this. It comes before the grab, so none is lost.
  xcb_damage_subtract(display_.connection(), damage_->id, XCB_NONE, damage_->parts);
  if (damage_->parts == XCB_NONE) {
    changed_.reset();
    if (auto sent = display_.flush(); !sent) return fail(sent);
    return true;
  }
  if (auto fetched = take_damaged_rects(); !fetched) return fail(fetched);
  return true;
}

Result<> ScreenCapture::take_damaged_rects() {
  const auto region =
      display_.reply(xcb_xfixes_fetch_region_reply,
                     xcb_xfixes_fetch_region(display_.connection(), damage_->parts));
  if (!region) return fail(region);
  if (!changed_) return {};
  const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(region->get());
  const int count = xcb_xfixes_fetch_region_rectangles_length(region->get());
  for (int index = 0; index < count; ++index) {
    if (const PixelRect rect = clipped(rects[index], size()); rect.area() > 0) {
      changed_->push_back(rect);
    }
  }
  if (changed_->size() > kMostRects) {
    const auto around =
        std::accumulate(changed_->begin() + 1, changed_->end(), changed_->front(), bounding);
    *changed_ = {around};
  }
  return {};
}

Result<> ScreenCapture::take_events() {
  while (const XEvent event = display_.next_event()) {
    const int code = event_code(event);
    if (code == 0) {
      kX11Log.warn("X error: {}", x_error_text(reinterpret_cast<xcb_generic_error_t&>(*event)));
    } else if (code == XCB_CONFIGURE_NOTIFY) {
      damage_pending_ = true;
      changed_.reset();
    } else if (damage_ && code == damage_->notify_event) {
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
  changed_.reset();
  auto changes = grab_changes();
  if (!changes) return fail(changes);
  return changes->picture;
}

Result<ScreenCapture::Changes> ScreenCapture::grab_changes() {
  // A screen that has grown would silently give its old corner. Both answers take one round trip.
  const auto asked = xcb_get_geometry(display_.connection(), display_.root());
  const bool whole =
      !changed_ ||
      total_area(*changed_) > PixelRect{0, 0, size().width, size().height}.area() / kPartialShare;
  const auto grabbed = whole ? grab_whole() : grab_rects(*changed_);
  const auto geometry = display_.reply(xcb_get_geometry_reply, asked);
  if (!geometry) return fail(geometry);
  if (const PixelSize now{(*geometry)->width, (*geometry)->height}; now != size()) {
    return fail("the X screen changed its size to {}x{}", now.width, now.height);
  }
  if (!grabbed) return fail(grabbed);

  Changes changes{
      .picture = BgrxPicture::packed(ByteView(pixels(), BgrxPicture::buffer_bytes(size())), size()),
      .whole = whole};
  if (!whole) changes.rects = std::move(*changed_);
  changed_.emplace();
  return changes;
}

Result<> ScreenCapture::grab_whole() {
  xcb_connection_t* connection = display_.connection();
  if (segment_) {
    const auto grabbed = display_.reply(
        xcb_shm_get_image_reply,
        xcb_shm_get_image(connection, display_.root(), 0, 0, size().width, size().height,
                          kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id, 0));
    if (!grabbed) return fail(grabbed);
    return {};
  }
  const auto image = display_.reply(
      xcb_get_image_reply, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, display_.root(), 0,
                                         0, size().width, size().height, kAllPlanes));
  if (!image) return fail(image);
  const std::size_t length = xcb_get_image_data_length(image->get());
  if (length + BgrxPicture::kPadding > pixels_.size())
    return fail("the X screen image is too large");
  std::memcpy(pixels_.data(), xcb_get_image_data(image->get()), length);
  return {};
}

Result<> ScreenCapture::grab_rects(const std::vector<PixelRect>& rects) {
  const std::size_t bytes = total_area(rects) * BgrxPicture::kPixelBytes;
  const auto landing = segment_ ? scratch(bytes) : Result<std::uint8_t*>(nullptr);
  if (!landing) return grab_whole();
  xcb_connection_t* connection = display_.connection();
  std::vector<xcb_shm_get_image_cookie_t> shm_asked;
  std::vector<xcb_get_image_cookie_t> socket_asked;
  std::size_t offset = 0;
  // All are asked for before the first answer is waited for.
  for (const PixelRect& rect : rects) {
    const auto x = static_cast<std::int16_t>(rect.x);
    const auto y = static_cast<std::int16_t>(rect.y);
    const auto width = static_cast<std::uint16_t>(rect.width);
    const auto height = static_cast<std::uint16_t>(rect.height);
    if (*landing != nullptr) {
      shm_asked.push_back(xcb_shm_get_image(
          connection, display_.root(), x, y, width, height, kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP,
          scratch_segment_->id, static_cast<std::uint32_t>(offset)));
      offset += rect.area() * BgrxPicture::kPixelBytes;
    } else {
      socket_asked.push_back(xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, display_.root(),
                                           x, y, width, height, kAllPlanes));
    }
  }

  Result<> outcome;
  offset = 0;
  for (std::size_t index = 0; index < rects.size(); ++index) {
    const PixelRect& rect = rects[index];
    if (*landing != nullptr) {
      const auto grabbed = display_.reply(xcb_shm_get_image_reply, shm_asked[index]);
      if (!grabbed && outcome) outcome = fail(grabbed);
      if (grabbed) copy_rows(*landing + offset, pixels(), size(), rect);
      offset += rect.area() * BgrxPicture::kPixelBytes;
      continue;
    }
    const auto image = display_.reply(xcb_get_image_reply, socket_asked[index]);
    if (!image && outcome) outcome = fail(image);
    if (!image) continue;
    if (static_cast<std::uint64_t>(xcb_get_image_data_length(image->get())) <
        rect.area() * BgrxPicture::kPixelBytes) {
      if (outcome) outcome = fail("the X screen image is too short");
      continue;
    }
    copy_rows(xcb_get_image_data(image->get()), pixels(), size(), rect);
  }
  return outcome;
}

Result<std::uint8_t*> ScreenCapture::scratch(std::size_t bytes) {
  if (!scratch_segment_ && !scratch_failed_) {
    // Larger changes are grabbed whole, so this share of the screen is enough.
    auto attached = attach_segment(BgrxPicture::buffer_bytes(size()) / kPartialShare);
    if (!attached) {
      kX11Log.warn("grabbing the whole screen at every change: {}", attached.error());
      scratch_failed_ = true;
      return fail(attached);
    }
    scratch_segment_ = std::move(*attached);
  }
  if (!scratch_segment_) return fail("no segment for parts");
  if (bytes > BgrxPicture::buffer_bytes(size()) / kPartialShare) return fail("too much changed");
  return scratch_segment_->memory.get();
}

}  // namespace dorvik::host
