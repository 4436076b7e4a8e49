#include "app/src/account/backend.h"
#include "app/src/account/state.h"
#include "app/tests/support/web_service.h"
#include "base/src/channel.h"
#include "host/tests/support/keyring.h"
#include "viewer/src/account_store.h"

namespace dorvik::app {
namespace {

using test::must;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

TEST(AccountRecords, ATokenIsDueAMinuteBeforeItExpires) {
  const auto account = must(parse_tokens(
      R"({"access_token":"a","refresh_token":"r","expires_in":61,"user":{"email":null}})", "old",
      1000));
  EXPECT_EQ(account, (Account{"old", "a", "r", 1061}));
  EXPECT_FALSE(is_due(account, 1000));
  EXPECT_TRUE(is_due(account, 1001));
  EXPECT_TRUE(is_due(must(parse_stored_account(stored_account_json(account))), 0));
}

class AccountFlow : public testing::Test {
 protected:
  using Text = AccountOutlets::Text;

  AccountState start() {
    const auto answer = [this](const char* kind) {
      return [this, kind](std::uint64_t id, const Text& error) {
        page_.push_back(fmt::format("{} {} {}", kind, id, error.value_or("ok")));
      };
    };
    return {backend_,
            dir_.path(),
            {[sender = events_.first](AccountEvent event) { sender.send(std::move(event)); },
             [this](bool, const Text& email) { page_.push_back(email.value_or("nobody")); },
             answer("signin"), answer("deleted")}};
  }

  void handle_events(int count) {
    while (count-- > 0) state_.handle(must(events_.second.receive_blocking(test::patiently())));
  }

  std::vector<std::string> told() { return std::exchange(page_, {}); }

  void sign_in_as(const std::string& name) {
    service_.answer_with_tokens(name, name + "@example.org");
    state_.verify("any", "1", 1);
    handle_events(1);
    service_.next_request();
    told();
  }

  std::string stored() {
    return std::string(chars_of(must(viewer::load_stored_account(dir_.path())).value_or(Bytes{})));
  }

  void TearDown() override {
    EXPECT_THAT(log_.text(), Not(testing::ContainsRegex("access-|refresh-|424242")));
  }

  test::LogCapture log_;
  test::TempDir dir_;
  test::WebService service_;
  Backend backend_ = make_backend_client({service_.url(), "key", service_.url() + "/accounts"});
  std::pair<Sender<AccountEvent>, Receiver<AccountEvent>> events_ = make_channel<AccountEvent>();
  std::vector<std::string> page_;
  AccountState state_ = start();
};

TEST_F(AccountFlow, SignsInWithACodeStaysSignedInAndSignsOut) {
  const std::string headers = R"({"apikey":"key","content-type":"application/json"})";
  service_.answer(200);
  state_.sign_in(" ana@example.org ", 1);
  handle_events(1);
  EXPECT_EQ(service_.next_request(),
            "POST /auth/v1/otp " + headers + R"( {"create_user":false,"email":"ana@example.org"})");

  service_.answer_with_tokens("1", "ana@example.org");
  state_.verify("ana@example.org", " 424242\n", 2);
  handle_events(1);
  EXPECT_EQ(service_.next_request(),
            "POST /auth/v1/verify " + headers +
                R"( {"email":"ana@example.org","token":"424242","type":"email"})");
  EXPECT_THAT(told(), ElementsAre("signin 1 ok", "signin 2 ok", "ana@example.org"));
  EXPECT_EQ(stored(), R"({"email":"ana@example.org","refreshToken":"refresh-1"})");

  state_ = start();
  state_.tell_page();
  service_.answer_with_tokens("2", "ana@example.org");
  service_.answer(204);
  state_.sign_out();
  EXPECT_THAT(told(), ElementsAre("ana@example.org", "nobody"));
  EXPECT_EQ(service_.next_request(), "POST /auth/v1/token?grant_type=refresh_token " + headers +
                                         R"( {"refresh_token":"refresh-1"})");
  EXPECT_EQ(service_.next_request(),
            R"(POST /auth/v1/logout?scope=local {"apikey":"key","authorization":"Bearer access-2",)"
            R"("content-type":"application/json"} {})");
  EXPECT_EQ(stored(), "");
}

TEST_F(AccountFlow, ABadAnswerIsReportedAndLeavesTheAccountAsItWas) {
  sign_in_as("ana");
  const std::string before = stored();
  const struct {
    int status;
    std::string body;
    std::string word;
  } cases[] = {
      {403, R"({"code":403,"error":"e","error_code":"otp_expired"})", "otp_expired"},
      {403, "<html>", "HTTP 403"},
      {429, R"({"error":"slow"})", "network"},
      {503, "", "network"},
      {400, std::string(65537, ' '), "network"},
      {200, "[]", "network"},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":3600.0})", "network"},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":1,"user":1})", "network"},
      {200, R"({"access_token":"a\r\nX: y","refresh_token":"r","expires_in":1})", "network"},
  };
  for (const auto& [status, body, word] : cases) {
    service_.answer(status, body);
    state_.verify("bob@example.org", "424242", 7);
    handle_events(1);
    EXPECT_THAT(told(), ElementsAre("signin 7 " + word)) << body.substr(0, 80);
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(AccountFlow, TakesARetryHintOnlyInSeconds) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {" +120 ", 120}, {"-1", std::nullopt}, {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt}};
  for (const auto& [header, seconds] : cases) {
    service_.answer(503, "", {{"Retry-After", header}});
    EXPECT_EQ(backend_->request_code("a").error().retry_after, seconds) << header;
  }
}

TEST_F(AccountFlow, ADeletionIsTriedOnceMoreWithFreshTokens) {
  sign_in_as("ana");
  service_.answer(401, R"({"error":"unauthorized"})");
  service_.answer_with_tokens("2", "ana@example.org");
  state_.delete_account(3);
  handle_events(1);
  EXPECT_THAT(stored(), HasSubstr("refresh-2"));
  service_.answer(200);
  handle_events(1);

  EXPECT_EQ(service_.next_request(),
            R"(POST /accounts/v1/account/delete {"authorization":"Bearer access-ana"} )");
  EXPECT_THAT(service_.next_request(), StartsWith("POST /auth/v1/token"));
  EXPECT_THAT(service_.next_request(), HasSubstr("Bearer access-2"));
  state_.delete_account(4);
  EXPECT_THAT(told(), ElementsAre("deleted 3 ok", "nobody", "deleted 4 signedOut"));
  EXPECT_EQ(stored(), "");
}

TEST_F(AccountFlow, ARefusedDeletionKeepsTheAccountUnlessItIsSignedOut) {
  sign_in_as("ana");
  service_.answer(403, R"({"error":"forbidden"})");
  state_.delete_account(3);
  handle_events(1);
  EXPECT_THAT(stored(), HasSubstr("refresh-ana"));

  service_.answer(401, R"({"error":"unauthorized"})");
  service_.answer(400, R"({"error_code":"refresh_token_not_found"})");
  state_.delete_account(4);
  handle_events(2);
  EXPECT_THAT(told(), ElementsAre("deleted 3 forbidden", "deleted 4 signedOut", "nobody"));
  EXPECT_EQ(stored(), "");
}

TEST_F(AccountFlow, ASlowResultNeitherBringsAnAccountBackNorClearsTheNextOne) {
  sign_in_as("ana");
  service_.answer(401, R"({"error":"unauthorized"})");
  service_.answer_with_tokens("late", "ana@example.org");
  service_.answer(200);
  state_.delete_account(3);
  const auto late_tokens = must(events_.second.receive_blocking(test::patiently()));
  const auto late_deletion = must(events_.second.receive_blocking(test::patiently()));
  for (int i = 0; i < 3; ++i) service_.next_request();

  service_.answer(204);
  state_.sign_out();
  service_.next_request();
  state_.handle(late_tokens);
  EXPECT_EQ(stored(), "");

  sign_in_as("bob");
  state_.handle(late_tokens);
  state_.handle(late_deletion);
  EXPECT_THAT(told(), ElementsAre("deleted 3 ok", "bob@example.org"));
  EXPECT_THAT(stored(), HasSubstr("refresh-bob"));
}

TEST_F(AccountFlow, SigningInAgainSignsTheOldAccountOut) {
  sign_in_as("ana");
  sign_in_as("bob");
  EXPECT_THAT(service_.next_request(), testing::ContainsRegex("logout.*Bearer access-ana"));
  EXPECT_THAT(stored(), HasSubstr("refresh-bob"));
}

TEST(AccountStore, PrefersTheKeyringAndFallsBackToAFile) {
  const test::LogCapture log;
  test::Keyring keyring;
  const test::TempDir dir;
  const auto load = [&] { return must(viewer::load_stored_account(dir.path())); };

  must(viewer::store_account(dir.path(), Bytes{1}));
  EXPECT_TRUE(log.contains("the account goes to a file, the Secret Service failed: "));
  EXPECT_EQ(load(), Bytes{1});

  keyring.start();
  must(viewer::store_account(dir.path(), Bytes{2}));
  EXPECT_FALSE(exists(dir / "account.bin"));
  EXPECT_EQ(keyring.labels("dorvik-account"), "Tessary account (" + dir.path().native() + ")\n");
  EXPECT_EQ(load(), Bytes{2});

  keyring.lock();
  must(viewer::store_account(dir.path(), Bytes{3}));
  EXPECT_EQ(load(), Bytes{3});
  EXPECT_EQ(test::failure_of(viewer::forget_stored_account(dir.path())),
            "the keyring that holds it is locked");

  keyring.stop();
  keyring.start();
  must(viewer::forget_stored_account(dir.path()));
  EXPECT_EQ(keyring.labels("dorvik-account"), "");
  EXPECT_EQ(load(), std::nullopt);
}

}  // namespace
}  // namespace dorvik::app
