// Who is signed in: answers the page's account requests, takes the workers' results and keeps the
// account store in step. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/src/account/workers.h"
#include "base/src/os.h"

namespace dorvik::app {

/// How the page is told. An answer without an error is a success.
struct AccountOutlets {
  using Text = std::optional<std::string>;

  PostAccountEvent post;
  std::function<void(bool enabled, const Text& email)> account_message;
  std::function<void(std::uint64_t id, const Text& error)> sign_in_answer;
  std::function<void(std::uint64_t id, const Text& error)> deleted_answer;
};

class AccountState {
 public:
  /// Loads the stored account. Without a backend accounts are off; without a directory nothing is
  /// kept across runs.
  AccountState(Backend backend, std::optional<Path> data_dir, AccountOutlets outlets);

  void tell_page() const;
  void sign_in(std::string email, std::uint64_t id);
  void verify(std::string email, std::string code, std::uint64_t id);
  void sign_out();
  void delete_account(std::uint64_t id);

  /// Takes what `AccountOutlets::post` has queued.
  void handle(AccountEvent event);

 private:
  void on(AccountTokens event);
  void on(SignInDone event);
  void on(const AccountDeleted& event);

  /// Starts a new generation, so that no result of the old account applies any more.
  std::optional<Account> replace_account(std::optional<Account> account);
  bool apply_account_tokens(AccountTokens tokens);
  void save_account_store() const;

  Backend backend_;
  std::optional<Path> data_dir_;
  AccountOutlets outlets_;
  std::optional<Account> account_;
  std::uint64_t account_generation_ = 0;
};

}  // namespace dorvik::app
