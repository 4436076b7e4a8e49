#include "app/src/account/records.h"

#include <algorithm>
#include <limits>

#include "base/src/json.h"
#include "base/src/text.h"

namespace dorvik::app {
namespace {

/// A token must outlive the request that carries it.
constexpr std::uint64_t kRefreshMarginSeconds = 60;

Result<Account> read_tokens(const Json& json, std::string_view fallback_email, std::uint64_t now) {
  JsonRecord tokens(json, "struct Tokens");
  const Json user_json = tokens.optional<Json>("user").value_or(Json::object());
  JsonRecord user(user_json, "struct User");
  const auto email = user.finish(user.optional<std::string>("email"));
  if (!email) return fail(email);

  const std::uint64_t longest_life = std::numeric_limits<std::uint64_t>::max() - now;
  return tokens.finish(Account{
      .email = email->value_or(std::string(fallback_email)),
      .access_token = tokens.required<std::string>("access_token"),
      .refresh_token = tokens.required<std::string>("refresh_token"),
      .expires_at = now + std::min(tokens.required<std::uint64_t>("expires_in"), longest_life),
  });
}

}  // namespace

std::string to_text(const AccountError& error) {
  if (error.kind == AccountError::Unavailable) return "the service didn't answer";
  if (error.kind == AccountError::SignedOut) return "signed out";
  return error.reason;
}

std::string page_word(const AccountError& error) {
  if (error.kind == AccountError::Unavailable) return "network";
  if (error.kind == AccountError::SignedOut) return "signedOut";
  return error.reason;
}

bool is_due(const Account& account, std::uint64_t now) {
  return now + kRefreshMarginSeconds >= account.expires_at;
}

AccountResult<Account> parse_tokens(std::string_view body, std::string_view fallback_email,
                                    std::uint64_t now) {
  const auto json = parse_json(body);
  auto account = json ? read_tokens(*json, fallback_email, now) : fail(json);
  // A token goes into a header, where a control character could start another.
  if (!account || contains_control(account->access_token) ||
      contains_control(account->refresh_token)) {
    return std::unexpected(AccountError{AccountError::Unavailable});
  }
  return std::move(*account);
}

std::string parse_failure(std::string_view body, long status) {
  if (const auto json = parse_json(body)) {
    JsonRecord record(*json, "struct Failure");
    const auto error = record.optional<std::string>("error");
    const auto error_code = record.optional<std::string>("error_code");
    const auto reason = record.finish(error_code ? error_code : error);
    if (reason && *reason) return **reason;
  }
  return fmt::format("HTTP {}", status);
}

std::string stored_account_json(const Account& account) {
  return json_text({{"email", account.email}, {"refreshToken", account.refresh_token}});
}

std::optional<Account> parse_stored_account(std::string_view text) {
  const auto json = parse_json(text);
  if (!json) return std::nullopt;
  JsonRecord record(*json, "struct Stored");
  auto account = record.finish(Account{
      .email = record.required<std::string>("email"),
      .refresh_token = record.required<std::string>("refreshToken"),
  });
  if (!account) return std::nullopt;
  return std::move(*account);
}

}  // namespace dorvik::app
