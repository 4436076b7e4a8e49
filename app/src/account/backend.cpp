#include "app/src/account/backend.h"

#include <algorithm>

#include "base/src/clock.h"
#include "base/src/json.h"
#include "base/src/text.h"

namespace dorvik::app {
namespace {

std::uint64_t now_unix_seconds() { return now_unix_micros() / 1'000'000; }

HttpHeader authorization(const Account& account) {
  return {"Authorization", fmt::format("Bearer {}", account.access_token)};
}

std::optional<std::uint64_t> retry_hint(const HttpAnswer& answer) {
  const auto is_visible = [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); };
  for (const auto& [name, value] : answer.headers) {
    if (name == "retry-after" && std::ranges::all_of(value, is_visible)) {
      return parse_unsigned<std::uint64_t>(trim(value));
    }
  }
  return std::nullopt;
}

AccountError signed_out_if_unauthorized(AccountError error) {
  const bool unauthorized = error.kind == AccountError::Service && error.reason == "unauthorized";
  return unauthorized ? AccountError{AccountError::SignedOut} : std::move(error);
}

AccountResult<> without_body(const AccountResult<std::string>& answer) {
  if (!answer) return fail(answer);
  return {};
}

}  // namespace

AccountResult<> BackendClient::request_code(std::string_view email) const {
  return without_body(
      auth_post("otp", json_text({{"create_user", false}, {"email", trim(email)}})));
}

AccountResult<Account> BackendClient::verify_code(std::string_view email,
                                                  std::string_view code) const {
  const auto body = auth_post(
      "verify", json_text({{"email", trim(email)}, {"token", trim(code)}, {"type", "email"}}));
  if (!body) return fail(body);
  return parse_tokens(*body, "", now_unix_seconds());
}

AccountResult<Account> BackendClient::refresh_tokens(const Account& account) const {
  const auto body = auth_post("token?grant_type=refresh_token",
                              json_text({{"refresh_token", account.refresh_token}}));
  if (body) return parse_tokens(*body, account.email, now_unix_seconds());
  if (body.error().kind != AccountError::Service) return fail(body);
  return std::unexpected(AccountError{AccountError::SignedOut});
}

AccountResult<> BackendClient::sign_out(Account account) const {
  if (is_due(account, now_unix_seconds())) {
    auto refreshed = refresh_tokens(account);
    if (!refreshed) return fail(refreshed);
    account = std::move(*refreshed);
  }
  HttpRequest request = auth_request("logout?scope=local", "{}");
  request.headers.push_back(authorization(account));
  return without_body(read_answer(std::move(request)));
}

AccountResult<> BackendClient::delete_account(
    Account account, const std::function<void(const Account&)>& post_account_tokens) const {
  const auto refresh = [&]() -> AccountResult<> {
    auto refreshed = refresh_tokens(account);
    if (!refreshed) return fail(refreshed);
    account = std::move(*refreshed);
    post_account_tokens(account);
    return {};
  };
  if (is_due(account, now_unix_seconds())) {
    if (auto refreshed = refresh(); !refreshed) return refreshed;
  }
  auto deleted = request_deletion(account);
  if (deleted || deleted.error().kind != AccountError::SignedOut) return deleted;
  // The service may know better than our clock that the token has expired.
  if (auto refreshed = refresh(); !refreshed) return refreshed;
  return request_deletion(account);
}

AccountResult<> BackendClient::request_deletion(const Account& account) const {
  const auto answer = read_answer({
      .url = settings_.account_url + "/v1/account/delete",
      .headers = {authorization(account)},
      .body = "",
  });
  if (!answer) return std::unexpected(signed_out_if_unauthorized(answer.error()));
  return {};
}

HttpRequest BackendClient::auth_request(std::string_view path, std::string body) const {
  return {
      .url = fmt::format("{}/auth/v1/{}", settings_.auth_url, path),
      .headers = {{"apikey", settings_.api_key}, {"Content-Type", "application/json"}},
      .body = std::move(body),
  };
}

AccountResult<std::string> BackendClient::auth_post(std::string_view path, std::string body) const {
  return read_answer(auth_request(path, std::move(body)));
}

AccountResult<std::string> BackendClient::read_answer(HttpRequest request) const {
  auto answer = client_.send(std::move(request));
  if (!answer) return std::unexpected(AccountError{AccountError::Unavailable});
  const long status = answer->status;
  if (status / 100 == 2) return std::move(answer->body);
  if (status == 429 || status / 100 == 5) {
    return std::unexpected(
        AccountError{.kind = AccountError::Unavailable, .retry_after = retry_hint(*answer)});
  }
  return std::unexpected(AccountError{AccountError::Service, parse_failure(answer->body, status)});
}

std::shared_ptr<const BackendClient> make_backend_client(proto::ServiceSettings settings) {
  auto client = build_http_client();
  if (!client) return nullptr;
  return std::make_shared<BackendClient>(std::move(settings), std::move(*client));
}

}  // namespace dorvik::app
