#include "base/src/bytes.h"

#include <fmt/format.h>
#include <glib.h>

#include "base/src/glib.h"

namespace dorvik {

void append(Bytes& to, ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

std::string hex_text(ByteView bytes) {
  // By hand: formatting each byte costs many times more, and node ids are written out often.
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::optional<Bytes> parse_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  for (std::size_t at = 0; at < text.size(); at += 2) {
    const int high = g_ascii_xdigit_value(text[at]);
    const int low = g_ascii_xdigit_value(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::string base64_text(ByteView bytes) {
  return GlibText(g_base64_encode(bytes.data(), bytes.size())).get();
}

std::optional<Bytes> parse_base64(std::string_view text) {
  gsize size = 0;
  const Handle<guchar, g_free> decoded(g_base64_decode(std::string(text).c_str(), &size));
  const ByteView bytes(decoded.get(), size);
  // GLib skips whatever it does not understand; the round trip shows whether it had to.
  if (base64_text(bytes) != text) return std::nullopt;
  return to_bytes(bytes);
}

}  // namespace dorvik
