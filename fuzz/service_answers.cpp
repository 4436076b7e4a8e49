// What the auth service, the account service and the update site answer.
#include "app/src/account/records.h"
#include "app/src/update.h"
#include "base/src/text.h"
#include "fuzz/fuzzer.h"
#include "proto/src/build_settings.h"

namespace dorvik::fuzz {
namespace {

constexpr std::uint64_t kNow = 1'800'000'000;
constexpr std::string_view kRunningVersion = "1.2.3";

void check_tokens(std::string_view body) {
  const auto account = app::parse_tokens(body, "me@example.com", kNow);
  if (!account) return;
  check(account->access_token.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
        "a token cannot end the header that carries it");
  check(account->expires_at >= kNow, "an expiry does not wrap around");
  const auto stored = app::parse_stored_account(app::stored_account_json(*account));
  check(stored == app::Account{.email = account->email, .refresh_token = account->refresh_token},
        "the address and the refresh token are kept, and no more");
}

void check_manifest(std::string_view body) {
  const auto update = app::check_manifest(body, kRunningVersion);
  if (!update) return;
  check(app::parse_version(update->version) > app::parse_version(kRunningVersion),
        "only a newer version is offered");
  check(update->version.find_first_not_of("0123456789.") == std::string::npos,
        "a version is digits and dots");
  // By its plain text, since a browser will read it with another parser than ours.
  const std::string site = fmt::format("https://{}", proto::kBuildSettings.site_host);
  check(update->url.starts_with(site) &&
            std::string_view("/?#", 4).contains(update->url[site.size()]),
        "the download is on the makers' site");
}

}  // namespace

void run(ByteView input) {
  const std::string_view body = chars_of(input);
  check_tokens(body);
  check_manifest(body);
  check(is_utf8(app::parse_failure(body, 400)), "a reason is text");
}

}  // namespace dorvik::fuzz
