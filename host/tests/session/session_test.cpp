// The session's decisions, without a network and with the time in the test's hands.
#include "host/src/session/session.h"

#include <filesystem>
#include <future>
#include <thread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include "host/tests/support/test_hub.h"
#include "host/tests/support/viewer_messages.h"

namespace dorvik::host {
namespace {

using Kind = proto::MessageKind;
using shared::Locality;
using test::drain;
using test::hello;
using test::kKeyDown;
using test::must;
using testing::ElementsAre;
using testing::IsEmpty;

/// A session, and the peer that records all that it does.
class Visit final : public SessionPeer {
 public:
  Visit(test::TestHub& host, const Instant& now, std::uint8_t number)
      : node_{{number}}, now_(now), session_(host.hub().shared_from_this(), *this, wakeup_) {}

  const transport::NodeId& node() const override { return node_; }
  std::optional<IpAddress> direct_path_address() const override {
    return boost::asio::ip::address_v4({169, 254, 0, node_.bytes[0]});
  }
  Result<void, NetError> send_message(const proto::Message& message) override {
    if (broken) return net_failure(NetError::Write, Error{"gone"});
    heard.push_back(message);
    return {};
  }
  VideoStream start_video(const proto::DisplayInfo& display, CaptureRunner) override {
    auto [notice, end] = make_oneshot<StreamEndNotice>();
    streams.push_back(std::make_shared<StreamShared>(1'000'000, std::move(notice)));
    return VideoStream(display.id, streams.back(), std::move(end));
  }
  void release_admission_reservation() override {}
  void lift_admission_limits() override {}

  /// The kinds of the answers.
  std::vector<Kind> say(const proto::Message& message) {
    heard.clear();
    settle();
    session_.session_loop(message, now_);
    return kinds_heard();
  }

  /// The kinds of what the session says by itself.
  std::vector<Kind> listen() {
    heard.clear();
    settle();
    return kinds_heard();
  }

  bool ended() {
    settle();
    return session_.ended();
  }

  /// Looks around, after the disk if the session waits for it.
  void settle() {
    session_.look_around(now_);
    while (session_.saving() && wakeup_.block_until(test::patiently())) session_.look_around(now_);
  }

  void leave() { session_.peer_left(std::nullopt, now_); }

  /// Looks around once, whatever the session waits for.
  void look() { session_.look_around(now_); }

  void request_pairing() {
    say(hello());
    say(test::pair_request(node_));
  }

  std::vector<proto::Message> heard;
  std::vector<std::shared_ptr<StreamShared>> streams;
  bool broken = false;

 private:
  std::vector<Kind> kinds_heard() const {
    std::vector<Kind> kinds;
    for (const proto::Message& message : heard) kinds.push_back(kind_of(message));
    return kinds;
  }

  const transport::NodeId node_;
  const Instant& now_;
  const Wakeup wakeup_;
  ViewerSession session_;
};

class SessionTest : public testing::Test {
 protected:
  /// A device that the host has not seen before.
  Visit& stranger() { return visits_.emplace_back(host_, now_, visits_.size() + 1); }

  Visit& admitted(const std::string& name = "Tablet") {
    Visit& visit = stranger();
    host_.approve(visit.node());
    visit.say(hello(name));
    return visit;
  }

  Visit& at_code_prompt() {
    Visit& visit = stranger();
    visit.request_pairing();
    visit.say(proto::PairNonce{test::kViewerNonce});
    return visit;
  }

  Visit& at_invite_prompt() {
    Visit& visit = stranger();
    visit.say(hello());
    visit.say(proto::Pair{open_invite()});
    return visit;
  }

  std::string open_invite() { return must(host_.hub().open_pairing_invite(now_)).token; }

  /// What the gate says to one more device.
  std::string gate_answer() {
    const auto pass = host_.hub().pairing_attempt_allowed({stranger().node(), {}, true}, now_);
    return std::string(pass ? "open" : to_text(pass.error()));
  }

  void break_the_disk() {
    std::filesystem::remove_all(host_.data_dir());
    test::write_text(host_.data_dir(), "a file where the folder should be");
  }

  test::LogCapture log_;
  test::TestHub host_;
  Instant now_ = Instant{} + 1h;
  std::deque<Visit> visits_;
};

TEST_F(SessionTest, AStrangerMaySpeakOnlyWhileARoadIsOpenToIt) {
  const struct {
    Locality locality;
    bool requests_enabled;
    bool may_request;
  } cases[] = {{Locality::Local, true, true},
               {Locality::Local, false, false},
               {Locality::Remote, true, false},
               {Locality::Unknown, true, false}};
  for (const auto& [locality, requests_enabled, may_request] : cases) {
    test::TestHub host({.locality = locality, .pairing_requests_enabled = requests_enabled});
    Visit visit(host, now_, 1);
    EXPECT_EQ(may_open_session(host.hub(), visit, now_), may_request);

    must(host.hub().open_pairing_invite(now_));
    EXPECT_TRUE(may_open_session(host.hub(), visit, now_ + 179s));
    EXPECT_EQ(may_open_session(host.hub(), visit, now_ + 180s), may_request);

    // Having come in by the invite's door opens no other.
    host.hub().close_pairing_invite();
    visit.request_pairing();
    EXPECT_EQ(visit.ended(), !may_request);

    host.approve(visit.node());
    EXPECT_TRUE(may_open_session(host.hub(), visit, now_));
  }
}

TEST_F(SessionTest, PromptsEndAtTheirDeadlines) {
  for (const bool with_code : {false, true}) {
    Visit& visit = with_code ? at_code_prompt() : at_invite_prompt();
    PairingPrompt prompt = host_.next_prompt();
    now_ += (with_code ? 60s : 8s) - 1ms;
    EXPECT_FALSE(visit.ended());
    now_ += 1ms;
    EXPECT_TRUE(visit.ended());
    EXPECT_FALSE(prompt.reply.send(PairingDecision::Allow));
    EXPECT_EQ(gate_answer(), "open");
  }
  EXPECT_THAT(host_.saved_devices(), IsEmpty());
}

TEST_F(SessionTest, NoAnswerFromTheWindowIsANo) {
  Visit& dropped = at_code_prompt();
  host_.next_prompt();
  EXPECT_TRUE(dropped.ended());

  host_.close_window();
  EXPECT_TRUE(at_code_prompt().ended());
  EXPECT_TRUE(at_invite_prompt().ended());
  EXPECT_THAT(host_.saved_devices(), IsEmpty());
}

TEST_F(SessionTest, PromptsThatWereShownAndNotAllowedPauseTheGate) {
  const std::function<void(Visit&, PairingPrompt&)> endings[] = {
      [](Visit&, PairingPrompt& prompt) { prompt.reply.send(PairingDecision::Deny); },
      [this](Visit&, PairingPrompt&) { now_ += 60s; },
      [](Visit& visit, PairingPrompt&) { visit.say(proto::Ping{}); },
      [](Visit& visit, PairingPrompt&) { visit.leave(); },
  };
  for (const auto& end : endings) {
    for (int refusal = 0; refusal < 3; ++refusal) {
      EXPECT_EQ(gate_answer(), "open");
      Visit& visit = at_code_prompt();
      EXPECT_EQ(gate_answer(), "Busy");
      PairingPrompt prompt = host_.next_prompt();
      end(visit, prompt);
      EXPECT_TRUE(visit.ended());
    }
    EXPECT_EQ(gate_answer(), "Paused");
    now_ += 10min;
  }
}

/// Runs `step` on a thread for which the kernel has no random bytes.
void without_randomness(const std::function<void()>& step) {
  std::jthread([&step] {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{std::size(rules), rules};
    ASSERT_EQ(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter), 0);
    step();
  });
}

TEST_F(SessionTest, EveryOtherWayOutOfARequestGivesTheGateBackUncounted) {
  const std::pair<std::string_view, std::function<void(Visit&)>> ways[] = {
      {"no random nonce for a pairing request, closing",
       [](Visit& visit) { without_randomness([&] { visit.request_pairing(); }); }},
      {"send failed: write: gone",
       [](Visit& visit) {
         visit.broken = true;
         visit.request_pairing();
       }},
      {"nonce doesn't open the commitment",
       [](Visit& visit) {
         visit.request_pairing();
         visit.say(proto::PairNonce{{8}});
       }},
      {"a QR is pairing, closing the pairing request",
       [this](Visit& visit) {
         visit.request_pairing();
         open_invite();
         visit.say(proto::PairNonce{test::kViewerNonce});
         host_.hub().close_pairing_invite();
       }},
      {"pairing request",
       [](Visit& visit) {
         visit.request_pairing();
         visit.leave();
       }},
  };
  for (const auto& [logged, go_out] : ways) {
    SCOPED_TRACE(logged);
    for (int time = 0; time < 3; ++time) {
      Visit& visit = stranger();
      go_out(visit);
      EXPECT_TRUE(visit.ended());
      EXPECT_EQ(gate_answer(), "open");
    }
    EXPECT_TRUE(log_.contains(logged));
  }
  EXPECT_THAT(host_.take_prompts(), IsEmpty());
}

TEST_F(SessionTest, ACommitmentIsBoundToTheDeviceThatMadeIt) {
  Visit& go_between = stranger();
  go_between.say(hello());
  go_between.say(test::pair_request(stranger().node()));
  go_between.say(proto::PairNonce{test::kViewerNonce});
  EXPECT_TRUE(go_between.ended());
  EXPECT_THAT(host_.take_prompts(), IsEmpty());
}

TEST_F(SessionTest, ARefusedRequestLeavesAnothersTurnAlone) {
  at_code_prompt();
  Visit& second = at_code_prompt();
  EXPECT_TRUE(second.ended());
  EXPECT_TRUE(log_.contains("pairing request refused, closing refusal=Busy"));
  EXPECT_EQ(gate_answer(), "Busy");
}

TEST_F(SessionTest, TheInviteGoesBeforeRequestsAndServesOnce) {
  const std::string token = open_invite();
  EXPECT_EQ(gate_answer(), "Busy");

  Visit& first = stranger();
  first.say(hello());
  EXPECT_THAT(first.say(proto::Pair{token}), ElementsAre(Kind::Hello));
  EXPECT_EQ(gate_answer(), "Busy");

  Visit& second = stranger();
  second.say(hello());
  EXPECT_THAT(second.say(proto::Pair{token}), IsEmpty());
  EXPECT_TRUE(second.ended());
  EXPECT_THAT(host_.take_prompts(), testing::SizeIs(1));
  EXPECT_FALSE(log_.contains(token));
}

TEST_F(SessionTest, TheUserIsShownASafeName) {
  for (const auto& [sent, shown] :
       {std::pair("Bob\n\u202EPhone", "Bob Phone"), std::pair("\u200B\t", "0200000000")}) {
    Visit& visit = stranger();
    visit.say(hello(sent));
    visit.say(proto::Pair{open_invite()});
    EXPECT_EQ(host_.next_prompt().name, shown);
  }
}

TEST_F(SessionTest, ADeviceThatCannotBeSavedStaysOutButAnApprovedOneGetsIn) {
  Visit& known = stranger();
  host_.approve(known.node());
  break_the_disk();

  for (const bool with_code : {false, true}) {
    Visit& visit = with_code ? at_code_prompt() : at_invite_prompt();
    host_.next_prompt().reply.send(PairingDecision::Allow);
    EXPECT_THAT(visit.listen(), IsEmpty());
    EXPECT_TRUE(visit.ended());
    EXPECT_FALSE(host_.hub().is_device_approved(visit.node()));
  }
  EXPECT_THAT(known.say(hello()), ElementsAre(Kind::Hello, Kind::DisplayList, Kind::HostInfo));
  EXPECT_TRUE(
      test::eventually([&] { return log_.contains("saving the last connection failed: "); }));

  host_.hub().forget_all_devices();
  EXPECT_TRUE(known.ended());
  EXPECT_TRUE(log_.contains("saving a forgotten device failed: "));
}

TEST_F(SessionTest, ADeviceForgottenWhileBeingSavedHearsNoPairing) {
  for (const bool with_code : {false, true}) {
    Visit& visit = with_code ? at_code_prompt() : at_invite_prompt();
    host_.next_prompt().reply.send(PairingDecision::Allow);
    visit.look();
    // Waits for the device's own write, which is queued ahead of the forgetting.
    host_.hub().forget_all_devices();
    EXPECT_THAT(visit.listen(), IsEmpty());
    EXPECT_TRUE(visit.ended());
    EXPECT_FALSE(host_.hub().is_device_approved(visit.node()));
  }
  EXPECT_THAT(host_.saved_devices(), IsEmpty());
}

TEST_F(SessionTest, ADiskThatHangsHoldsUpNoViewer) {
  Visit& visit = stranger();
  host_.approve(visit.node());
  // Every write of the file waits until somebody reads this pipe.
  const Path pipe = host_.data_dir() / fmt::format("approved-devices.{}.tmp", getpid());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  auto admitting = std::async(std::launch::async, [&] { return visit.say(hello()); });
  const bool admitted = admitting.wait_for(test::kPatience) == std::future_status::ready;
  drain(pipe);
  ASSERT_TRUE(admitted);
  EXPECT_THAT(admitting.get(), ElementsAre(Kind::Hello, Kind::DisplayList, Kind::HostInfo));
  // A pipe takes no fsync, and the failed write is cleared away.
  ASSERT_TRUE(
      test::eventually([&] { return log_.contains("saving the last connection failed: "); }));
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  auto forgetting = std::async(std::launch::async, [&] { host_.hub().forget_all_devices(); });
  auto asking = std::async(std::launch::async, [&] {
    return test::eventually([&] { return !host_.hub().is_device_approved(visit.node()); });
  });
  const bool answered = asking.wait_for(test::kPatience) == std::future_status::ready;
  drain(pipe);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(asking.get());
}

TEST_F(SessionTest, ADeviceBeingSavedHoldsUpNoOtherViewerAndIsApprovedOnlyOnceSaved) {
  Visit& other = admitted();
  Visit& newcomer = at_invite_prompt();
  // Saved after the other's last connection, so that nothing else will meet the pipe.
  host_.approve(stranger().node());
  const Path pipe = host_.data_dir() / fmt::format("approved-devices.{}.tmp", getpid());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  host_.next_prompt().reply.send(PairingDecision::Allow);
  host_.take_input();

  // All of it while the file is being written, which waits for the pipe to be read.
  auto serving = std::async(std::launch::async, [&] {
    newcomer.look();
    auto heard = other.say(proto::Ping{});
    std::ranges::copy(other.say(kKeyDown), std::back_inserter(heard));
    return std::pair(heard, host_.hub().is_device_approved(newcomer.node()));
  });
  const bool served = serving.wait_for(test::kPatience) == std::future_status::ready;
  drain(pipe);
  ASSERT_TRUE(served);
  const auto [heard, approved_while_writing] = serving.get();
  EXPECT_THAT(heard, ElementsAre(Kind::Pong));
  EXPECT_FALSE(approved_while_writing);
  EXPECT_THAT(host_.take_input(), testing::SizeIs(1));

  // A pipe takes no fsync, so the save fails once it is read, and the device stays out.
  EXPECT_THAT(newcomer.listen(), IsEmpty());
  EXPECT_TRUE(newcomer.ended());
  EXPECT_TRUE(log_.contains("saving approved devices failed: "));
  EXPECT_FALSE(host_.hub().is_device_approved(newcomer.node()));
  EXPECT_THAT(host_.saved_devices(), testing::Not(testing::Contains(to_text(newcomer.node()))));
}

TEST(HostEnd, LeavesOutOfTheFileADeviceThatIsStillBeingSaved) {
  const test::TempDir dir;
  const Instant now = Instant{} + 1h;
  auto host = std::make_unique<test::TestHub>(test::TestHostOptions{.data_dir = dir.path()});
  const shared::ApprovedFile file = host->hub().approved_file();
  auto known = std::make_unique<Visit>(*host, now, 1);
  host->approve(known->node());
  const Path pipe = dir / fmt::format("approved-devices.{}.tmp", getpid());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  auto newcomer = std::make_unique<Visit>(*host, now, 2);
  newcomer->say(hello());
  newcomer->say(proto::Pair{must(host->hub().open_pairing_invite(now)).token});
  host->next_prompt().reply.send(PairingDecision::Allow);
  newcomer->look();
  // Its write waits for the pipe, and the known device's last connection is saved with it.
  known->say(hello());
  newcomer.reset();
  known.reset();
  host.reset();

  // The pipe takes no fsync, so the newcomer's own write fails, after the host has ended.
  drain(pipe);
  ASSERT_TRUE(file.finish(test::patiently()));
  const auto saved = shared::load_approved_devices(dir.path()).devices();
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0].node_id, to_text(transport::NodeId{{1}}));
}

TEST_F(SessionTest, ADeviceThatIsGoneWhenAllowedTakesNobodysControl) {
  Visit& controller = admitted();
  Visit& gone = at_invite_prompt();
  gone.broken = true;
  host_.next_prompt().reply.send(PairingDecision::Allow);
  EXPECT_TRUE(gone.ended());
  EXPECT_THAT(controller.listen(), IsEmpty());
}

TEST_F(SessionTest, AnAdmittedViewerMayPresentTheInviteAgain) {
  Visit& visit = admitted();
  const std::string token = open_invite();
  EXPECT_THAT(visit.say(proto::Pair{token}), ElementsAre(Kind::Paired));
  EXPECT_THAT(host_.take_prompts(), IsEmpty());
  EXPECT_THAT(visit.say(proto::Pair{token}), IsEmpty());
  EXPECT_TRUE(visit.ended());
}

TEST_F(SessionTest, OnlyAnActiveControllerReachesTheScreenAndTheInput) {
  Visit& replaced = admitted();
  Visit& visit = admitted();
  const auto say_everything = [this](Visit& speaker) {
    host_.take_input();
    std::vector<Kind> answers;
    for (const proto::Message& message : test::every_message()) {
      const Kind kind = kind_of(message);
      if (kind == Kind::Pair || kind == Kind::Pause || kind == Kind::Resume) continue;
      std::ranges::copy(speaker.say(message), std::back_inserter(answers));
    }
    EXPECT_FALSE(speaker.ended());
    return answers;
  };

  EXPECT_THAT(say_everything(replaced), ElementsAre(Kind::ControlTakenOver, Kind::Pong));
  EXPECT_THAT(host_.take_input(), IsEmpty());
  EXPECT_THAT(replaced.streams, IsEmpty());

  visit.say(proto::Pause{});
  EXPECT_THAT(say_everything(visit), ElementsAre(Kind::Pong, Kind::KeyboardLayout));
  EXPECT_THAT(host_.take_input(), IsEmpty());
  EXPECT_THAT(visit.streams, IsEmpty());

  visit.say(proto::Resume{});
  EXPECT_THAT(say_everything(visit), ElementsAre(Kind::Pong, Kind::KeyboardLayout));
  EXPECT_THAT(host_.take_input(), testing::SizeIs(7));
  ASSERT_THAT(visit.streams, testing::SizeIs(1));
  EXPECT_TRUE(visit.streams[0]->keyframe_request);
}

TEST_F(SessionTest, ControlIsVoidBeforeItsSessionHasNoticed) {
  const transport::NodeId node{{9}};
  EXPECT_FALSE(host_.hub().take_control(node, "Stranger"));
  host_.approve(node);
  auto first = host_.hub().take_control(node, "First");
  const auto second = host_.hub().take_control(node, "Second");
  const auto try_everything = [](const Control& control) {
    control.forward_input(Input{kKeyDown});
    control.publish_status(/*paused=*/true);
  };
  try_everything(*first);
  first.reset();
  host_.hub().forget_all_devices();
  try_everything(*second);

  EXPECT_THAT(host_.take_input(), ElementsAre(ReleaseAll{}, ReleaseAll{}));
  EXPECT_THAT(host_.take_statuses(), ElementsAre("Connected: First", "Connected: Second", "Ready"));
}

TEST_F(SessionTest, APauseLastsAMinuteAndATakeOverASecond) {
  Visit& paused = admitted();
  paused.say(proto::Pause{});
  now_ += 59s;
  paused.say(proto::Resume{});
  now_ += 1h;
  paused.say(proto::Pause{});
  now_ += 59s;
  paused.say(proto::Pause{});
  EXPECT_FALSE(paused.ended());
  now_ += 1s;
  EXPECT_TRUE(paused.ended());

  Visit& replaced = admitted();
  admitted();
  replaced.listen();
  now_ += 999ms;
  EXPECT_FALSE(replaced.ended());
  now_ += 1ms;
  EXPECT_TRUE(replaced.ended());
}

TEST_F(SessionTest, SelectingADisplayReplacesTheStreamOrAsksForAKeyframe) {
  Visit& visit = admitted();
  visit.say(proto::SelectDisplay{1});
  visit.say(proto::SelectDisplay{1});
  ASSERT_THAT(visit.streams, testing::SizeIs(1));
  EXPECT_TRUE(visit.streams[0]->keyframe_request);

  visit.say(proto::SelectDisplay{2});
  EXPECT_TRUE(visit.streams[0]->stop);
  EXPECT_FALSE(visit.streams.at(1)->stop);

  EXPECT_THAT(visit.say(proto::SelectDisplay{3}), IsEmpty());
  ASSERT_THAT(visit.streams, testing::SizeIs(2));
  EXPECT_TRUE(visit.streams[1]->stop);
}

TEST_F(SessionTest, AFailedStreamIsExplainedAndTheDisplaysAreOfferedAgain) {
  Visit& visit = admitted();
  for (const bool keep_display : {true, false}) {
    visit.say(proto::SelectDisplay{1});
    visit.streams.back()->send_stream_end({"It broke", keep_display});
    ASSERT_THAT(visit.listen(), ElementsAre(Kind::Notice, Kind::DisplayList));
    EXPECT_EQ(std::get<proto::Notice>(visit.heard[0]).text, "It broke");
    EXPECT_EQ(std::get<proto::DisplayList>(visit.heard[1]).displays.at(0).id, keep_display ? 1 : 2);
    EXPECT_TRUE(visit.streams.back()->stop);
  }
}

}  // namespace
}  // namespace dorvik::host
