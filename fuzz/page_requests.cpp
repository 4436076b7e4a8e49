// What the page posts to the app, and the frames that it hands over for the host.
#include "app/src/page/frames.h"
#include "app/src/page/request.h"
#include "base/src/json.h"
#include "fuzz/fuzzer.h"
#include "proto/src/codec.h"

namespace dorvik::fuzz {
namespace {

void check_frame(std::string_view base64) {
  const auto message = app::decode_page_frame(base64);
  if (!message) return;
  check(base64_text(*proto::encode_message(*message)) == base64, "the host gets the page's bytes");

  using enum proto::MessageKind;
  const proto::MessageKind kind = kind_of(*message);
  check(kind == SelectDisplay || kind >= PointerMove, "the page sends only input and its choice");
  const std::string logged = app::describe_page_frame(*message, app::Keystrokes::Hidden);
  check((kind != Key && kind != Text) || logged == to_text(kind), "typing stays out of the log");
}

void check_request(std::string_view text) {
  const auto request = app::parse_page_request(text);
  if (!request) return;
  const auto sorted = app::parse_page_request(json_text(*parse_json(text), KeyOrder::Sorted));
  check(sorted && sorted->index() == request->index(), "the order of the keys means nothing");

  if (const auto* send = std::get_if<app::request::Send>(&*request)) check_frame(send->b);
  if (const auto* view = std::get_if<app::request::Viewport>(&*request)) {
    for (const double number : {view->x, view->y, view->w, view->h}) {
      check(std::isfinite(number), "a viewport is finite");
    }
  }
}

}  // namespace

void run(ByteView input) {
  check_request(chars_of(input));
  // Changes to base64 seldom give a frame, so the input is also tried as the frame itself.
  check_frame(base64_text(input));
}

}  // namespace dorvik::fuzz
