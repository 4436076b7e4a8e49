// The "account" threads: each does one operation and reports to the main loop with an event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/src/account/records.h"

namespace dorvik::app {

class BackendClient;
using Backend = std::shared_ptr<const BackendClient>;

/// New tokens for the account of that generation; no account when the service has signed it out.
struct AccountTokens {
  std::uint64_t generation = 0;
  std::optional<Account> account;
};

struct SignInDone {
  std::uint64_t id = 0;
  /// An account when the code was right; none when it has only been sent.
  AccountResult<std::optional<Account>> outcome;
};

struct AccountDeleted {
  std::uint64_t id = 0;
  std::uint64_t generation = 0;
  AccountResult<> outcome;
};

using AccountEvent = std::variant<AccountTokens, SignInDone, AccountDeleted>;

/// Queues an event for the main loop. Copied to, and called on, any thread.
using PostAccountEvent = std::function<void(AccountEvent)>;

/// `id` is the page's number for its request, which the event repeats.
void start_send_code_thread(PostAccountEvent post, std::uint64_t id, std::string email,
                            Backend backend);
void start_verify_thread(PostAccountEvent post, std::uint64_t id, std::string email,
                         std::string code, Backend backend);
void start_delete_account_thread(PostAccountEvent post, std::uint64_t id, Account account,
                                 std::uint64_t generation, Backend backend);

/// Reports nothing: the account is no longer the current one.
void start_sign_out_thread(Backend backend, Account account);

}  // namespace dorvik::app
