#include "app/src/account/state.h"

#include <utility>

#include "base/src/log.h"
#include "viewer/src/account_store.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

std::optional<Account> load_account(const Path& data_dir) {
  const auto stored = viewer::load_stored_account(data_dir);
  if (!stored) kLog.warn("reading the Tessary account: {}", stored.error());
  if (!stored || !*stored) return std::nullopt;
  return parse_stored_account(chars_of(**stored));
}

}  // namespace

AccountState::AccountState(Backend backend, std::optional<Path> data_dir, AccountOutlets outlets)
    : backend_(std::move(backend)), data_dir_(std::move(data_dir)), outlets_(std::move(outlets)) {
  if (backend_ && data_dir_) account_ = load_account(*data_dir_);
}

void AccountState::tell_page() const {
  outlets_.account_message(backend_ != nullptr,
                           account_ ? std::optional(account_->email) : std::nullopt);
}

void AccountState::sign_in(std::string email, std::uint64_t id) {
  if (!backend_) return;
  kLog.info("page: sign in");
  start_send_code_thread(outlets_.post, id, std::move(email), backend_);
}

void AccountState::verify(std::string email, std::string code, std::uint64_t id) {
  if (!backend_) return;
  start_verify_thread(outlets_.post, id, std::move(email), std::move(code), backend_);
}

void AccountState::sign_out() {
  kLog.info("page: sign out");
  if (auto old = replace_account(std::nullopt)) start_sign_out_thread(backend_, std::move(*old));
  tell_page();
}

void AccountState::delete_account(std::uint64_t id) {
  if (!account_) return outlets_.deleted_answer(id, page_word({AccountError::SignedOut}));
  kLog.info("page: delete account");
  start_delete_account_thread(outlets_.post, id, *account_, account_generation_, backend_);
}

void AccountState::handle(AccountEvent event) {
  std::visit([this](auto& one) { on(std::move(one)); }, event);
}

void AccountState::on(AccountTokens event) {
  if (!apply_account_tokens(std::move(event))) return;
  save_account_store();
  if (!account_) tell_page();
}

void AccountState::on(SignInDone event) {
  if (!event.outcome) return outlets_.sign_in_answer(event.id, page_word(event.outcome.error()));
  if (!*event.outcome) return outlets_.sign_in_answer(event.id, std::nullopt);

  auto old = replace_account(std::move(*event.outcome));
  outlets_.sign_in_answer(event.id, std::nullopt);
  tell_page();
  if (old) start_sign_out_thread(backend_, std::move(*old));
}

void AccountState::on(const AccountDeleted& event) {
  if (!event.outcome) {
    const AccountError& error = event.outcome.error();
    kLog.warn("deleting the Tessary account: {}", error);
    if (error.kind == AccountError::SignedOut) outlets_.post(AccountTokens{event.generation});
    return outlets_.deleted_answer(event.id, page_word(error));
  }
  kLog.info("Tessary account deleted");
  if (event.generation == account_generation_) replace_account(std::nullopt);
  outlets_.deleted_answer(event.id, std::nullopt);
  tell_page();
}

std::optional<Account> AccountState::replace_account(std::optional<Account> account) {
  ++account_generation_;
  auto old = std::exchange(account_, std::move(account));
  if (old || account_) save_account_store();
  return old;
}

bool AccountState::apply_account_tokens(AccountTokens tokens) {
  if (!account_ || tokens.generation != account_generation_) return false;
  account_ = std::move(tokens.account);
  return true;
}

void AccountState::save_account_store() const {
  if (!data_dir_) return;
  const auto saved =
      account_ ? viewer::store_account(*data_dir_, bytes_of(stored_account_json(*account_)))
               : viewer::forget_stored_account(*data_dir_);
  if (!saved) kLog.error("saving the Tessary account: {}", saved.error());
}

}  // namespace dorvik::app
