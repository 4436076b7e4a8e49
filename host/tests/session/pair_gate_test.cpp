#include "host/src/pair_gate.h"

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

using enum PromptOutcome;

Requester device(std::uint8_t node, std::uint8_t address) {
  return {{{node}}, boost::asio::ip::address_v4(address), /*local=*/true};
}

Requester device(std::uint8_t number) { return device(number, number); }

class PairGateTest : public testing::Test {
 protected:
  std::string check(Duration at, const Requester& requester, bool enabled = true) {
    const auto passed = gate_.check_pairing_request(requester, enabled, Instant{} + at);
    return std::string(passed ? "passed" : to_text(passed.error()));
  }

  /// A request and, if it passes, the end of its prompt.
  std::string ask(Duration at, const Requester& requester, PromptOutcome outcome = Withdrawn) {
    const std::string answer = check(at, requester);
    if (answer == "passed") gate_.record_prompt_outcome(outcome, Instant{} + at);
    return answer;
  }

  PairGate gate_;
};

TEST_F(PairGateTest, RefusalsCostTheRequesterNothing) {
  Requester far_away = device(1);
  far_away.local = false;
  EXPECT_EQ(check(0s, device(2)), "passed");
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(check(0s, device(1), /*enabled=*/false), "Disabled");
    EXPECT_EQ(check(0s, far_away, /*enabled=*/false), "Disabled");
    EXPECT_EQ(check(0s, far_away), "NotLocal");
    EXPECT_EQ(check(0s, device(1)), "Busy");
  }
  gate_.record_prompt_outcome(Withdrawn, Instant{});
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(ask(0s, device(1)), "passed");
}

TEST_F(PairGateTest, ADeviceAndAnAddressEachGetThreePromptsAnHour) {
  for (const auto at : {0s, 10s, 20s}) EXPECT_EQ(ask(at, device(1, 1)), "passed");
  EXPECT_EQ(ask(30s, device(2, 1)), "RateLimited");
  EXPECT_EQ(ask(30s, device(1, 2)), "RateLimited");
  EXPECT_EQ(ask(30s, device(2, 2)), "passed");
  EXPECT_EQ(ask(3599s, device(1, 1)), "RateLimited");
  EXPECT_EQ(ask(3600s, device(1, 1)), "passed");
  EXPECT_EQ(ask(3601s, device(1, 1)), "RateLimited");
}

TEST_F(PairGateTest, ThreeRefusalsInTenMinutesPauseEverybodyForTenMinutes) {
  const struct {
    std::vector<std::pair<Duration, PromptOutcome>> prompts;
    bool pauses;
  } cases[] = {
      {{{0s, Denied}, {1s, Unanswered}, {599s, Abandoned}}, true},
      {{{0s, Denied}, {400s, Denied}, {600s, Denied}}, false},
      {{{0s, Denied}, {1s, Denied}, {2s, Accepted}, {3s, Denied}}, false},
      {{{0s, Denied}, {1s, Denied}, {2s, Withdrawn}}, false},
      {{{0s, Denied}, {1s, Denied}, {2s, Withdrawn}, {3s, Denied}}, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    gate_ = {};
    std::uint8_t number = 0;
    for (const auto& [at, outcome] : test.prompts) {
      EXPECT_EQ(ask(at, device(++number), outcome), "passed");
    }
    const Duration last = test.prompts.back().first;
    EXPECT_EQ(ask(last + 599s, device(10)), test.pauses ? "Paused" : "passed");
    EXPECT_EQ(ask(last + 600s, device(11)), "passed");
  }
}

TEST_F(PairGateTest, ForgetsTheLongestSilentOfMoreThanSixtyFourSources) {
  for (const auto at : {0s, 1s, 2s}) ask(at, device(200));
  for (std::uint8_t number = 1; number <= 31; ++number) ask(10s, device(number));
  EXPECT_EQ(ask(20s, device(200)), "RateLimited");
  ask(20s, device(32));
  EXPECT_EQ(ask(20s, device(200)), "passed");
}

}  // namespace
}  // namespace dorvik::host
