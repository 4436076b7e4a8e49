#include "app/src/account/workers.h"

#include "app/src/account/backend.h"
#include "base/src/log.h"
#include "base/src/thread.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

void start_account_task(std::move_only_function<void()> task) {
  const auto started = start_detached_thread("account", std::move(task));
  if (!started) kLog.error("Tessary account: {}", started.error());
}

SignInDone sign_in_failed(std::uint64_t id, const AccountError& error) {
  kLog.warn("Tessary account: {}", error);
  return {id, std::unexpected(error)};
}

}  // namespace

void start_send_code_thread(PostAccountEvent post, std::uint64_t id, std::string email,
                            Backend backend) {
  start_account_task([=] {
    const auto sent = backend->request_code(email);
    post(sent ? SignInDone{id, std::nullopt} : sign_in_failed(id, sent.error()));
  });
}

void start_verify_thread(PostAccountEvent post, std::uint64_t id, std::string email,
                         std::string code, Backend backend) {
  start_account_task([=] {
    const auto account = backend->verify_code(email, code);
    post(account ? SignInDone{id, *account} : sign_in_failed(id, account.error()));
  });
}

void start_delete_account_thread(PostAccountEvent post, std::uint64_t id, Account account,
                                 std::uint64_t generation, Backend backend) {
  start_account_task([=] {
    const auto post_tokens = [&](const Account& fresh) { post(AccountTokens{generation, fresh}); };
    post(AccountDeleted{id, generation, backend->delete_account(account, post_tokens)});
  });
}

void start_sign_out_thread(Backend backend, Account account) {
  start_account_task([=] {
    const auto signed_out = backend->sign_out(account);
    if (!signed_out) kLog.warn("signing out of Tessary: {}", signed_out.error());
  });
}

}  // namespace dorvik::app
