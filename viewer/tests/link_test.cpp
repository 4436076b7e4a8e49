#include "viewer/src/link.h"

#include "base/tests/support/support.h"
#include "proto/src/invite.h"

namespace dorvik::viewer {
namespace {

const std::string kId = "id=00112233-4455-6677-8899-aabbCCDDeeff";
const std::string kToken = "token=" + std::string(32, 'a');

TEST(Link, TellsPairingLinksFromOtherLinksOfTheApp) {
  const struct {
    std::string_view text;
    bool app, pair;
  } cases[] = {
      {"dorvik://pair", true, true},     {"tessary://pair/", true, true},
      {"dorvik://pair?x", true, true},   {"tessary://pair#x", true, true},
      {"dorvik://pairing", true, false}, {"dorvik://pai", true, false},
      {"tessary:", true, false},         {"DORVIK://pair", false, false},
      {"dorvik", false, false},          {"dorviks://pair", false, false},
  };
  for (const auto& [text, app, pair] : cases) {
    EXPECT_EQ(is_app_scheme(text), app) << text;
    EXPECT_EQ(is_pair_link(text), pair) << text;
  }
}

TEST(Link, ReadsWhatTheHostWrites) {
  const InviteLink invite{.ticket = "ticket",
                          .id = {1, 2, 3, 0xAB, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFF},
                          .token = std::string(32, 'f'),
                          .name = "Iñaki’s PC & 100% + #1=?"};
  EXPECT_EQ(
      parse_invite_link(proto::invite_link(invite.ticket, invite.id, invite.name, invite.token)),
      invite);
}

TEST(Link, ReadsTheNameByTheRulesOfAQuery) {
  const struct {
    std::string_view pairs;
    std::optional<std::string> name;
  } cases[] = {
      {"name=", ""},
      {"name", ""},
      {"names=x&name=a+b=%2f%2F#c", "a+b=//"},
      {"name=first&name=second", "first"},
      {"name=%zz&name=second", std::nullopt},
      {"name=%4", std::nullopt},
      {"name=%", std::nullopt},
      {"name=%ff", std::nullopt},
      {"n%61me=x", std::nullopt},
      {"#&name=x", std::nullopt},
  };
  for (const auto& [pairs, name] : cases) {
    const auto link =
        parse_invite_link(fmt::format("tessary://pair/?{}&{}&ticket=t&{}", kToken, kId, pairs));
    EXPECT_EQ(link ? std::optional(link->name) : std::nullopt, name) << pairs;
  }
}

TEST(Link, RefusesAnInviteWithAnyPartWrong) {
  const std::string good = fmt::format("ticket=t&{}&{}&name=n", kId, kToken);
  // The first of two equal keys counts, so each of these spoils one field.
  for (const std::string& start : std::initializer_list<std::string>{
           "dorvik://pair#", "dorvik://pair/x?", "dorvik://pair//?", "https://pair?",
           "dorvik://pair?ticket=&", "dorvik://pair?" + kToken + "a&",
           "dorvik://pair?token=" + std::string(30, 'a') + "ñ&",
           "dorvik://pair?id=0011223-34455-6677-8899-aabbccddeeff&",
           "dorvik://pair?id=00112233-4455-6677-8899-aabbccddeefg&"}) {
    EXPECT_FALSE(parse_invite_link(start + good)) << start;
  }
  EXPECT_TRUE(parse_invite_link("dorvik://pair?token=" + std::string(31, 'a') + "ñ&" + good));
}

}  // namespace
}  // namespace dorvik::viewer
