#include "proto/src/pairing.h"

#include "base/tests/support/support.h"
#include "proto/src/build_settings.h"
#include "proto/src/invite.h"
#include "proto/src/settings.h"

namespace dorvik::proto {
namespace {

using enum InviteCheck;
using test::ScopedEnv;

constexpr DeviceId kDevice = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::string kToken = "ab" + std::string(30, '0');

PairingInvite opened_invite() {
  PairingInvite invite;
  invite.open_invite(Instant{}, {0xAB});
  return invite;
}

TEST(Pairing, ProofsMatchAnIndependentComputation) {
  EXPECT_EQ(hex_text(pairing_commitment({1}, {3})),
            "448ca03c9c788a616120cf00b974893adcf664fd866230240166082d2d12853c");
  EXPECT_EQ(pairing_code({1}, {2}, {3}, {7}), "044088");
}

TEST(Pairing, FingerprintsComeInGroupsOfFour) {
  EXPECT_EQ(fingerprint_text("0123456789abcdef0123456789abcdef"), "0123-4567-89AB-CDEF-0123-4567");
  EXPECT_EQ(fingerprint_text("abcéf"), "ABCÉ-F");
}

TEST(Invite, TheLinkEscapesWhatWouldEndAValue) {
  EXPECT_EQ(invite_link("t1", kDevice, "é &=%#[\"-._~!$'()*+,;:/?@", "ab"),
            "dorvik://pair?ticket=t1&id=00010203-0405-0607-0809-0A0B0C0D0E0F"
            "&name=%C3%A9%20%26%3D%25%23%5B%22-._~!$'()*+,;:/?@&token=ab");
  EXPECT_TRUE(invite_link("t1", kDevice, {"a\0b", 3}, "ab").ends_with("&name=a%00b&token=ab"));
}

TEST(Invite, IsGoodOnceAndForThreeMinutes) {
  auto invite = opened_invite();
  EXPECT_EQ(invite.check_invite_secret(kToken, "a", Instant{180s}), Rejected);
  EXPECT_EQ(invite.check_invite_secret(kToken, "", Instant{}), Rejected);
  EXPECT_EQ(invite.check_invite_secret(" AB" + kToken.substr(2) + "\n", "a", Instant{179s}),
            Accepted);
  EXPECT_EQ(invite.check_invite_secret(kToken, "a", Instant{179s}), Rejected);
  EXPECT_FALSE(invite.invite_is_open(Instant{179s}));
}

TEST(Invite, StopsOneGuesserAfterThreeTriesAndIsWithdrawnAfterTen) {
  auto invite = opened_invite();
  for (const auto source : {"a", "b", "c"}) {
    for (const auto guess : {"", "ab", "x"}) {
      EXPECT_EQ(invite.check_invite_secret(guess, source, Instant{}), Rejected);
    }
    EXPECT_EQ(invite.check_invite_secret(kToken, source, Instant{}), RateLimited);
  }
  EXPECT_TRUE(invite.invite_is_open(Instant{}));
  EXPECT_EQ(invite.check_invite_secret("x", "d", Instant{}), Rejected);
  EXPECT_EQ(invite.check_invite_secret(kToken, "e", Instant{}), Rejected);

  invite.open_invite(Instant{}, {0xAB});
  EXPECT_EQ(invite.check_invite_secret(kToken, "a", Instant{}), Accepted);
}

TEST(ServiceSettings, TheEnvironmentOverridesTheDefaultsOrSpoilsThemAll) {
  const struct {
    std::optional<std::string> variable;
    std::optional<std::string_view> auth_url;
  } cases[] = {
      {std::nullopt, kBuildSettings.auth_url},
      {"\xFF", kBuildSettings.auth_url},
      {" HTTPS://Auth.example/// ", "HTTPS://Auth.example"},
      {"http://auth.example", std::nullopt},
      {"auth.example", std::nullopt},
      {" ", std::nullopt},
  };
  for (const auto& [variable, auth_url] : cases) {
    const ScopedEnv url("SUPABASE_URL", variable);
    const auto settings = service_settings();
    EXPECT_EQ(settings ? std::optional(settings->auth_url) : std::nullopt, auth_url);
  }
  const ScopedEnv key("SUPABASE_ANON_KEY", "");
  EXPECT_FALSE(service_settings());
}

}  // namespace
}  // namespace dorvik::proto
