// The account, its failures, and their JSON forms. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace dorvik::app {

/// Its tokens are for the services alone: never for a log, never for the page.
struct Account {
  std::string email;
  std::string access_token;
  std::string refresh_token;
  /// When the access token expires, in Unix seconds.
  std::uint64_t expires_at = 0;

  bool operator==(const Account&) const = default;
};

struct AccountError {
  enum Kind { Unavailable, SignedOut, Service };

  Kind kind = Unavailable;
  /// The service's own word for its refusal.
  std::string reason;
  /// The seconds after which an unavailable service said it might answer.
  std::optional<std::uint64_t> retry_after;

  bool operator==(const AccountError&) const = default;
};

template <typename T = void>
using AccountResult = Result<T, AccountError>;

std::string to_text(const AccountError& error);

/// What the page is told.
std::string page_word(const AccountError& error);

/// Whether the access token has expired at `now`, in Unix seconds, or is about to.
bool is_due(const Account& account, std::uint64_t now);

/// The auth service's answer to a verification or a refresh, received at `now`.
AccountResult<Account> parse_tokens(std::string_view body, std::string_view fallback_email,
                                    std::uint64_t now);

/// The reason in an error answer of either service.
std::string parse_failure(std::string_view body, long status);

/// What is kept across runs: never the access token.
std::string stored_account_json(const Account& account);
std::optional<Account> parse_stored_account(std::string_view text);

}  // namespace dorvik::app
