// The requests to the auth service and the account service. Safe on any thread; each blocks it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/src/account/records.h"
#include "app/src/https.h"
#include "proto/src/settings.h"

namespace dorvik::app {

class BackendClient {
 public:
  BackendClient(proto::ServiceSettings settings, HttpClient client)
      : settings_(std::move(settings)), client_(std::move(client)) {}

  /// Has a one-time code mailed to an address that has an account already.
  AccountResult<> request_code(std::string_view email) const;
  AccountResult<Account> verify_code(std::string_view email, std::string_view code) const;
  AccountResult<Account> refresh_tokens(const Account& account) const;
  AccountResult<> sign_out(Account account) const;

  /// A refresh uses the old refresh token up, so `post_account_tokens` gets each new set at once.
  AccountResult<> delete_account(
      Account account, const std::function<void(const Account&)>& post_account_tokens) const;

 private:
  HttpRequest auth_request(std::string_view path, std::string body) const;
  AccountResult<std::string> auth_post(std::string_view path, std::string body) const;
  AccountResult<std::string> read_answer(HttpRequest request) const;
  AccountResult<> request_deletion(const Account& account) const;

  proto::ServiceSettings settings_;
  HttpClient client_;
};

/// Null when no HTTPS client can be built.
std::shared_ptr<const BackendClient> make_backend_client(proto::ServiceSettings settings);

}  // namespace dorvik::app
