#include "app/src/page/frames.h"

#include <algorithm>

#include "proto/src/debug_text.h"
#include "viewer/src/whole_frame.h"

namespace dorvik::app {
namespace {

using enum proto::MessageKind;

constexpr proto::MessageKind kPageKinds[] = {SelectDisplay, PointerMove, PointerButton, Scroll, Key,
                                             Text,          Action,      KeyboardLayout};

}  // namespace

Result<proto::Message> decode_page_frame(std::string_view base64) {
  auto frame = parse_base64(base64);
  if (!frame) return fail("not padded base64");
  auto message = viewer::decode_whole_frame(std::move(*frame));
  if (!message) return fail("{}", message.error());
  const proto::MessageKind kind = kind_of(*message);
  if (std::ranges::count(kPageKinds, kind) == 0) return fail("not the page's to send: {}", kind);
  return std::move(*message);
}

std::string describe_page_frame(const proto::Message& message, Keystrokes keystrokes) {
  const proto::MessageKind kind = kind_of(message);
  const bool is_typed = kind == Key || kind == Text;
  if (is_typed && keystrokes == Keystrokes::Hidden) return std::string(to_text(kind));
  return debug_text(message);
}

}  // namespace dorvik::app
