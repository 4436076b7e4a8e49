// mDNS replies from anybody on the network, one after another, as the browser takes them in.
#include "base/src/text.h"
#include "fuzz/fuzzer.h"
#include "host/src/shared/lan.h"
#include "mdns/src/directory.h"

namespace dorvik::fuzz {
namespace {

/// Stands between the replies of one input. The byte after it says how much time passes.
constexpr std::string_view kSeparator = "NEXT";
constexpr auto kLongestTtl = 75min;

void advance(mdns::Directory& directory, Instant now) {
  const auto questions = directory.advance(now);
  check(directory.next_deadline() > now, "the browser does not spin");
  const Bytes query = mdns::write_query(questions);
  check(read_big_endian<std::uint16_t>(ByteView(query).subspan(4)) == questions.size(),
        "a name that was read can be asked for");
  check(mdns::read_reply(query).empty(), "our own query is no reply");
}

void check_services(const mdns::Services& services) {
  for (const auto& [name, service] : services) {
    check(is_utf8(name) && name.ends_with(shared::kLanServiceType), "a service is of our type");
    check(is_utf8(service.property(shared::kLanNodeProperty).value_or("")), "a property is text");
    check(std::ranges::all_of(service.ipv4_addresses, &IpAddress::is_v4), "addresses are IPv4");
  }
}

}  // namespace

void run(ByteView input) {
  mdns::Directory directory(shared::kLanServiceType);
  Instant now(1h);
  for (std::string_view rest = chars_of(input); !rest.empty();) {
    // A copy, so that reading past its end is noticed.
    const Bytes reply = to_bytes(bytes_of(rest.substr(0, rest.find(kSeparator))));
    directory.learn(mdns::read_reply(reply), /*interface=*/1, now);
    advance(directory, now);
    check_services(directory.services());

    rest.remove_prefix(std::min(reply.size() + kSeparator.size(), rest.size()));
    if (rest.empty()) break;
    now += static_cast<std::uint8_t>(rest.front()) * 500ms;
    rest.remove_prefix(1);
  }
  advance(directory, now + kLongestTtl);
  check(directory.services().empty(), "whatever is not repeated is forgotten");
}

}  // namespace dorvik::fuzz
