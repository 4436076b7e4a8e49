#include "host/src/window/onboarding_flow.h"

#include "base/tests/support/support.h"

namespace dorvik::host::window {
namespace {

using test::must;
using test::read_text;

TEST(OnboardingFlow, ACompletedWalkThroughIsCountedAndSaved) {
  const test::TempDir dir;
  OnboardingFlow flow("0.1.4");
  EXPECT_EQ(flow.close_flow_on_continue(), FlowAction{});
  EXPECT_EQ(flow.record_pairing_completed(30s),
            (FlowAction{FlowAction::Show, OnboardingStep::Connected}));
  EXPECT_EQ(flow.record_pairing_completed(31s), FlowAction{});
  EXPECT_EQ(flow.record_onboarding_skipped(), FlowAction{FlowAction::Close});
  EXPECT_EQ(flow.close_flow_on_continue(), FlowAction{});

  const auto events = flow.take_pending();
  EXPECT_EQ(events.at(2).props, (std::map<std::string, std::string>{{"app_version", "0.1.4"},
                                                                    {"platform", "linux"},
                                                                    {"role", "host"},
                                                                    {"seconds_since_start", "<60"},
                                                                    {"variant", "B+"}}));
  shared::Progress progress;
  apply_funnel_events(progress, events);
  must(shared::write_onboarding_progress(dir.path(), progress));
  EXPECT_EQ(read_text(dir / "onboarding.json"),
            R"({"first_run_done":true,"dismissed":false,"funnel":{"counts":{"onboarding_viewed":2,)"
            R"("onboarding_viewed:connected":1,"onboarding_viewed:welcome_pair":1,)"
            R"("pairing_completed":1,"pairing_started":1}}})");
  EXPECT_EQ(shared::load_onboarding_progress(dir.path()), progress);
}

TEST(OnboardingFlow, SkippingThePairingStepDismissesOnboarding) {
  OnboardingFlow flow("0.1.4");
  EXPECT_EQ(flow.record_onboarding_skipped(), FlowAction{FlowAction::Close});
  EXPECT_EQ(flow.record_pairing_completed(1s), FlowAction{});
  shared::Progress progress;
  apply_funnel_events(progress, flow.take_pending());
  EXPECT_TRUE(progress.dismissed);
  EXPECT_FALSE(progress.first_run_done);
}

}  // namespace
}  // namespace dorvik::host::window
