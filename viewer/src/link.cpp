#include "viewer/src/link.h"

#include "base/src/text.h"

namespace dorvik::viewer {
namespace {

constexpr std::size_t kTokenCharacters = 32;

bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool consume_scheme(std::string_view& text) {
  return consume(text, "dorvik:") || consume(text, "tessary:");
}

bool consume_pair_prefix(std::string_view& text) {
  return consume_scheme(text) && consume(text, "//pair");
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  while (!text.empty()) {
    if (!consume(text, "%")) {
      decoded += text.front();
      text.remove_prefix(1);
      continue;
    }
    const auto byte = parse_hex(text.substr(0, 2));
    if (!byte || byte->empty()) return std::nullopt;
    decoded += chars_of(*byte);
    text.remove_prefix(2);
  }
  if (!is_utf8(decoded)) return std::nullopt;
  return decoded;
}

/// Only the first pair with that name counts, even when its value does not decode.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  for (std::string_view pair : split(query, '&')) {
    if (consume(pair, key) && (pair.empty() || consume(pair, "="))) return percent_decode(pair);
  }
  return std::nullopt;
}

std::optional<proto::DeviceId> parse_uuid_text(std::string_view text) {
  constexpr std::size_t kGroupSizes[] = {8, 4, 4, 4, 12};
  const auto groups = split(text, '-');
  if (!std::ranges::equal(groups, kGroupSizes, {}, &std::string_view::size)) return std::nullopt;
  std::string digits;
  for (const std::string_view group : groups) digits += group;
  const auto bytes = parse_hex(digits);
  return bytes ? to_byte_array<16>(*bytes) : std::nullopt;
}

}  // namespace

bool is_app_scheme(std::string_view text) { return consume_scheme(text); }

bool is_pair_link(std::string_view text) {
  return consume_pair_prefix(text) && (text.empty() || std::string_view("/?#").contains(text[0]));
}

std::optional<InviteLink> parse_invite_link(std::string_view text) {
  if (!consume_pair_prefix(text)) return std::nullopt;
  consume(text, "/");
  if (!consume(text, "?")) return std::nullopt;
  const std::string_view query = text.substr(0, text.find('#'));

  const std::string ticket = query_value(query, "ticket").value_or("");
  const auto id = parse_uuid_text(query_value(query, "id").value_or(""));
  const std::string token = query_value(query, "token").value_or("");
  const auto name = query_value(query, "name");
  if (ticket.empty() || !id || decode_utf8(token).size() != kTokenCharacters || !name) {
    return std::nullopt;
  }
  return InviteLink{.ticket = ticket, .id = *id, .token = token, .name = *name};
}

}  // namespace dorvik::viewer
