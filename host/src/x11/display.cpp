#include "host/src/x11/display.h"

#include <array>
#include <optional>
#include <span>
#include <tuple>

#include "base/src/os.h"
#include "base/src/socket.h"
#include "base/src/text.h"
#include "host/src/x11/display_list.h"

namespace dorvik::host {
namespace {

std::string_view connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "the X server lacks an extension";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory for the X connection";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "a request is too long for the X server";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "DISPLAY is not set to a display";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the X server has no such screen";
    default:
      return "no connection to the X server";
  }
}

/// Only for a `DISPLAY` of the form ":N" or ":N.S".
std::optional<XDisplay> connect_without_authorization() {
  const auto name = env_text("DISPLAY");
  if (!name || !name->starts_with(':')) return std::nullopt;
  const auto parts = split(std::string_view(*name).substr(1), '.');
  const auto number = parse_unsigned<std::uint32_t>(parts[0]);
  const auto screen = parse_unsigned<std::uint32_t>(parts.size() > 1 ? parts[1] : "0");
  if (!number || !screen || parts.size() > 2) return std::nullopt;

  auto socket = open_unix_socket(fmt::format("/tmp/.X11-unix/X{}", *number), ::connect);
  if (!socket) return std::nullopt;
  auto display = XDisplay::adopt(xcb_connect_to_fd(socket->release(), nullptr), *screen);
  if (!display) return std::nullopt;
  return std::move(*display);
}

}  // namespace

std::string x_error_text(const xcb_generic_error_t& error) {
  static constexpr std::array kCoreErrors = {
      "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
      "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
      "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
  const std::string name = error.error_code < kCoreErrors.size()
                               ? kCoreErrors[error.error_code]
                               : fmt::format("error {}", error.error_code);
  return fmt::format("the X server answered request {}.{} with {}", error.major_code,
                     error.minor_code, name);
}

Result<XDisplay> XDisplay::adopt(xcb_connection_t* connection, std::uint32_t screen_number) {
  XDisplay display(connection);
  if (auto connected = display.status(); !connected) return fail(connected);

  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (; screens.rem > 0 && screen_number > 0; --screen_number) xcb_screen_next(&screens);
  if (screens.rem == 0) return fail("{}", connection_error_text(XCB_CONN_CLOSED_INVALID_SCREEN));
  display.screen_ = *screens.data;
  return display;
}

int XDisplay::bits_per_pixel() const {
  const xcb_setup_t* setup = xcb_get_setup(connection());
  if (setup == nullptr) return 0;
  const std::span formats(xcb_setup_pixmap_formats(setup), setup->pixmap_formats_len);
  const auto format = std::ranges::find(formats, screen_.root_depth, &xcb_format_t::depth);
  return format == formats.end() ? 0 : format->bits_per_pixel;
}

void XDisplay::watch_size() const {
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection(), root(), XCB_CW_EVENT_MASK, &events);
}

Result<PixelSize> XDisplay::current_size() const {
  const auto geometry = reply(xcb_get_geometry_reply, xcb_get_geometry(connection(), root()));
  if (!geometry) return fail(geometry);
  return PixelSize{(*geometry)->width, (*geometry)->height};
}

Result<const xcb_query_extension_reply_t*> XDisplay::find_extension(
    xcb_extension_t& extension) const {
  const auto* found = xcb_get_extension_data(connection(), &extension);
  if (auto connected = status(); !connected) return fail(connected);
  return found != nullptr && found->present ? found : nullptr;
}

Result<> XDisplay::check(xcb_void_cookie_t cookie) const {
  return check_outcome(XData<xcb_generic_error_t>(xcb_request_check(connection(), cookie)));
}

Result<> XDisplay::status() const {
  const int code = xcb_connection_has_error(connection());
  if (code != 0) return fail("{}", connection_error_text(code));
  return {};
}

Result<> XDisplay::flush() const {
  xcb_flush(connection());
  return status();
}

void XDisplay::sync() const {
  std::ignore = reply(xcb_get_input_focus_reply, xcb_get_input_focus(connection()));
}

Result<> XDisplay::check_outcome(XData<xcb_generic_error_t> error) const {
  if (error) return fail("{}", x_error_text(*error));
  return status();
}

Result<XDisplay> connect_display() {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
  auto display = XDisplay::adopt(connection, static_cast<std::uint32_t>(screen_number));
  if (display) return display;
  if (auto unauthorized = connect_without_authorization()) return std::move(*unauthorized);
  return display;
}

std::vector<proto::DisplayInfo> list_displays() {
  const auto display = connect_display();
  if (!display) {
    kX11Log.warn("no X display: {}", display.error());
    return {};
  }
  return {{.id = 1,
           .name = "Display",
           .pixel_width = display->size().width,
           .pixel_height = display->size().height,
           .scale = 1,
           .is_main = true}};
}

}  // namespace dorvik::host
