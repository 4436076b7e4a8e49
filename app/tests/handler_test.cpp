// The event handler's decisions, with a shell that only takes notes and sessions that are only
// their channels.
#include <atomic>
#include <deque>
#include <thread>

#include "app/src/fixture/samples.h"
#include "app/src/handler/app_state.h"
#include "app/src/surface/frame_slot.h"
#include "app/tests/support/sample_host.h"
#include "base/src/json.h"
#include "base/tests/support/support.h"
#include "proto/src/codec.h"
#include "proto/src/pairing.h"

namespace dorvik::app {
namespace {

using test::must;
using test::SampleHost;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct NotingShell : Shell {
  void deliver_to_page(const PageNotice& notice) override { notices.push_back(notice.json); }
  void bring_to_front() override { ++raised; }
  bool toggle_fullscreen() override { return true; }
  std::optional<std::string> read_clipboard_text() override { return clipboard; }
  std::shared_ptr<FrameSlot> frame_slot() const override { return slot; }
  void set_video_rect(const VideoRect& given) override { rect = given; }
  void clear_video() override { rect.reset(); }
  void quit() override { has_quit = true; }

  std::vector<std::string> notices;
  int raised = 0;
  std::optional<std::string> clipboard;
  std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();
  std::optional<VideoRect> rect;
  bool has_quit = false;
};

/// The session thread's ends of what the handler holds.
struct StartedSession {
  Destination destination;
  SessionId id;
  Receiver<viewer::SessionCommand> commands;
  std::optional<Sender<std::monostate>> running;
};

auto of_kind(std::string_view kind) { return HasSubstr(fmt::format(R"("s":"{}")", kind)); }

class Handler : public ::testing::Test {
 protected:
  Handler() { start(live_setup()); }

  AppSetup live_setup() {
    const auto start_session = [this](const Destination& host,
                                      SessionId id) -> Result<SessionHandle> {
      if (host.key == "unknown") return fail("never met");
      auto [commands, command_queue] = make_channel<viewer::SessionCommand>();
      auto [running, finished] = make_channel<std::monostate>();
      sessions.push_back({host, id, std::move(command_queue), std::move(running)});
      return SessionHandle{std::move(commands), std::move(finished)};
    };
    return {.hosts = HostList(shell, dir.path()), .connector = start_session};
  }

  AppSetup fixture_setup(std::optional<AccessUnits> play_units) {
    auto [paired, nearby] = fixture_hosts(false);
    return {.hosts = HostList(shell, paired, nearby),
            .connector = FixturePlayer(shell, std::move(play_units))};
  }

  void start(AppSetup setup) { state.emplace(shell, channel.first, std::move(setup)); }

  /// Each gives what the page was told in return.
  std::vector<std::string> post(AppEvent event) {
    state->handle_app_event(std::move(event));
    return std::exchange(shell.notices, {});
  }
  std::vector<std::string> ask(const Json& request) {
    return post(event::PageMessage{json_text(request)});
  }
  std::vector<std::string> connect(const std::string& key, bool pair = false, bool code = false) {
    return ask({{"s", "connect"}, {"key", key}, {"name", "N"}, {"pair", pair}, {"request", code}});
  }
  std::vector<std::string> read_link(const Json& link) {
    return ask({{"s", "invite"}, {"link", link}, {"id", 1}});
  }
  std::vector<std::string> send(const proto::Message& message) {
    return ask({{"s", "send"}, {"b", base64_text(must(proto::encode_message(message)))}});
  }
  std::vector<std::string> report(viewer::SessionEvent event) {
    return post(event::Session{sessions.back().id, std::move(event)});
  }

  void store(const SampleHost& host) {
    must(viewer::save_paired_host(dir.path(), {host.name, host.key, host.ticket}));
    start(live_setup());
  }
  std::vector<viewer::PairedHost> stored() { return must(viewer::load_paired_hosts(dir.path())); }

  const SampleHost office{1, "Office"};
  const SampleHost attic{2, "Attic"};
  test::LogCapture log;
  test::TempDir dir;
  NotingShell shell;
  std::pair<EventProxy, Receiver<AppEvent>> channel = make_channel<AppEvent>();
  std::deque<StartedSession> sessions;
  std::optional<AppState> state;
};

TEST_F(Handler, ReadsLinksFromTheTextOrTheClipboardAndKeepsTheTokenFromThePage) {
  const std::string answer =
      fmt::format(R"({{"fingerprint":"{}","id":1,"key":"{}","name":"Office","s":"invite"}})",
                  proto::fingerprint_text(office.key), office.key);
  EXPECT_THAT(read_link(" " + office.link + "\n"), ElementsAre(answer));
  EXPECT_THAT(read_link(proto::invite_link("no ticket", {}, "Office", office.token)),
              ElementsAre(R"({"error":"link","id":1,"s":"invite"})"));
  connect(office.key, true);
  EXPECT_FALSE(sessions.back().destination.pairs()) << "the bad link replaced the good one";

  for (const auto& text : {std::optional<std::string>(), {"hello"}}) {
    shell.clipboard = text;
    EXPECT_THAT(read_link(nullptr), ElementsAre(R"({"error":"clipboard","id":1,"s":"invite"})"));
  }
  shell.clipboard = office.link;
  EXPECT_THAT(read_link(nullptr), ElementsAre(answer));
  EXPECT_FALSE(log.contains(office.token));
}

TEST_F(Handler, HandsOutTheNewestLaunchLinkOnce) {
  const Json launch = {{"s", "launch"}, {"id", 4}};
  EXPECT_THAT(post(event::HandedOver{}), IsEmpty());
  post(event::HandedOver{office.link});
  EXPECT_THAT(post(event::HandedOver{attic.link}), ElementsAre(R"({"s":"launched"})"));
  EXPECT_EQ(shell.raised, 3);
  EXPECT_THAT(ask(launch), ElementsAre(HasSubstr(attic.key)));
  EXPECT_THAT(ask(launch), ElementsAre(R"({"error":null,"id":4,"s":"invite"})"));
}

TEST_F(Handler, PairsOnlyByTheLinkOfThatHostOrWithAStrangerWhoOffersACode) {
  const SampleHost shy{3, "Shy"};
  const SampleHost open{4, "Open"};
  store(attic);
  post(event::LanHosts{{{office.key, "Office", true},
                        {attic.key, "Attic", true},
                        {shy.key, "Shy", false},
                        {open.key, "Open", true}}});
  read_link(office.link);

  const struct {
    const SampleHost& host;
    bool pair, code, gets_invite, gets_code;
  } cases[] = {
      {office, true, false, true, false},   {office, true, true, true, false},
      {office, false, false, false, false}, {open, true, false, false, false},
      {open, false, true, false, true},     {shy, false, true, false, false},
      {attic, false, true, false, false},
  };
  for (const auto& [host, pair, code, gets_invite, gets_code] : cases) {
    SCOPED_TRACE(fmt::format("{} pair={} code={}", host.name, pair, code));
    connect(host.key, pair, code);
    EXPECT_EQ(sessions.back().destination.invite.has_value(), gets_invite);
    EXPECT_EQ(sessions.back().destination.pair_by_code, gets_code);
  }
}

TEST_F(Handler, SavesAPairedHostFirstAndUsesItsLinkUp) {
  store(attic);
  read_link(office.link);
  connect(office.key, true);
  EXPECT_EQ(sessions.back().destination.invite->token, office.token);
  EXPECT_THAT(report(viewer::event::Paired{"Office", office.ticket}),
              ElementsAre(fmt::format(R"({{"nearby":[],"paired":[{{"key":"{}","name":"Office"}},)"
                                      R"({{"key":"{}","name":"Attic"}}],"s":"hosts"}})",
                                      office.key, attic.key)));
  EXPECT_EQ(stored().front(), (viewer::PairedHost{"Office", office.key, office.ticket}));
  connect(office.key, true);
  EXPECT_FALSE(sessions.back().destination.pairs());
}

TEST_F(Handler, FollowsAHostsNewNameAndForgetsItEvenIfTheFileCannotChange) {
  store(office);
  store(attic);
  connect(office.key);
  EXPECT_THAT(report(viewer::event::Connected{"Office"}), ElementsAre(of_kind("step")));
  EXPECT_EQ(stored().front().name, "Attic");
  EXPECT_THAT(report(viewer::event::Connected{"Study"}),
              ElementsAre(AllOf(of_kind("hosts"), HasSubstr("Study")), of_kind("step")));
  EXPECT_EQ(stored().front(), (viewer::PairedHost{"Study", office.key, office.ticket}));

  ask({{"s", "forget"}, {"key", attic.key}});
  EXPECT_EQ(stored().size(), 1U);
  std::filesystem::remove(dir / "paired-hosts.lock");
  std::filesystem::create_directory(dir / "paired-hosts.lock");
  EXPECT_THAT(ask({{"s", "forget"}, {"key", office.key}}),
              ElementsAre(R"({"nearby":[],"paired":[],"s":"hosts"})"));
  EXPECT_TRUE(log.contains("forgetting " + office.key));
}

TEST_F(Handler, EndsOneConnectionBeforeTheNextAndDropsItsLateEvents) {
  connect(office.key);
  connect(attic.key);
  EXPECT_TRUE(sessions.front().commands.finished());
  const SessionId old = sessions.front().id;
  EXPECT_THAT(post(event::Session{old, viewer::event::Paired{"Office", office.ticket}}), IsEmpty());
  EXPECT_THAT(post(event::SessionEnded{old, std::unexpected(viewer::error::NoAnswer{})}),
              IsEmpty());
  post(event::BytesReceived{old, 1'000'000'000});
  EXPECT_THAT(report(viewer::event::Rtt{1}), ElementsAre(HasSubstr(R"("mbps":0)")));
  EXPECT_THAT(stored(), IsEmpty());

  EXPECT_THAT(connect("unknown"),
              ElementsAre(R"({"detail":"never met","kind":"unreachable","s":"failed"})"));
  EXPECT_TRUE(sessions.back().commands.finished());
}

TEST_F(Handler, ClearsThePictureWhenASessionEndsAndReportsOnlyAFailure) {
  for (const bool fails : {false, true}) {
    connect(office.key);
    ask({{"s", "viewport"}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}});
    EXPECT_EQ(shell.rect, (VideoRect{1, 2, 3, 4}));
    event::SessionEnded ended{sessions.back().id};
    if (fails) ended.outcome = std::unexpected(viewer::error::NoAnswer{});
    EXPECT_EQ(post(ended).size(), fails ? 1U : 0U);
    EXPECT_EQ(shell.rect, std::nullopt);
  }
}

TEST_F(Handler, ForwardsInputButNotTheChoiceOfTheDisplayOnScreen) {
  using namespace viewer::command;
  connect(office.key);
  report(viewer::event::DisplayChosen{{{.id = 1}, {.id = 2}}, 1});
  post(event::PageMessage{"junk"});
  ask({{"s", "send"}, {"b", "junk"}});
  send(proto::Ping{});
  send(proto::SelectDisplay{1});
  send(proto::SelectDisplay{2});
  send(proto::Key{4, true});
  ask({{"s", "confirmpaircode"}});

  auto& commands = sessions.back().commands;
  EXPECT_EQ(std::get<SelectDisplay>(must(commands.try_receive())).id, 2U);
  EXPECT_EQ(std::get<Send>(must(commands.try_receive())).message,
            proto::Message(proto::Key{4, true}));
  EXPECT_TRUE(std::holds_alternative<ConfirmPairCode>(must(commands.try_receive())));
  EXPECT_FALSE(commands.try_receive());
  EXPECT_TRUE(log.contains("unknown message from the page: junk"));
  EXPECT_TRUE(log.contains("does not decode: not the page's to send: Ping"));
}

TEST_F(Handler, KeepsWhatIsTypedWithoutASessionOutOfTheLogUnlessAsked) {
  const auto type = [this] {
    send(proto::Text{"hunter2"});
    send(proto::Key{0x2C, true});
  };
  type();
  send(proto::PointerMove{0.25F, 0});
  EXPECT_TRUE(log.contains("page: to the host Text\n") && log.contains("page: to the host Key\n"));
  EXPECT_FALSE(log.contains("hunter2") || log.contains("code: 44"));
  EXPECT_TRUE(log.contains("x: 0.25"));

  AppSetup verbose = live_setup();
  verbose.keystrokes = Keystrokes::Logged;
  start(std::move(verbose));
  type();
  EXPECT_TRUE(log.contains("hunter2") && log.contains("code: 44"));
}

TEST_F(Handler, EndsTheSessionOnlyWhenThePageReallyGoesAway) {
  EXPECT_THAT(post(event::Navigation{"dorvik://localhost/", true}), IsEmpty());
  connect(office.key);
  EXPECT_THAT(post(event::Navigation{"https://evil.test/", false}), IsEmpty());
  EXPECT_TRUE(log.contains("page: navigation to https://evil.test/ refused"));
  EXPECT_FALSE(sessions.back().commands.finished());
  EXPECT_THAT(post(event::Navigation{"dorvik://localhost/", true}),
              ElementsAre(R"({"detail":"The page went away.","kind":"closed","s":"failed"})"));
  EXPECT_TRUE(sessions.back().commands.finished());
}

TEST_F(Handler, LetsTheSessionFinishBeforeQuittingButDoesNotWaitForEver) {
  connect(office.key);
  std::atomic<bool> host_told = false;
  const std::jthread session_thread([&session = sessions.back(), &host_told] {
    session.commands.receive_blocking(test::patiently());
    host_told = true;
    session.running.reset();
  });
  state->handle_close_request();
  EXPECT_TRUE(host_told);

  shell.has_quit = false;
  connect(office.key);
  state->handle_close_request();
  EXPECT_TRUE(shell.has_quit);
}

TEST_F(Handler, RepeatsTheNewestUpdateOfferAndAnswersForAnAccountThatIsOff) {
  EXPECT_THAT(ask({{"s", "update"}}), IsEmpty());
  post(UpdateAvailable{"0.2.0", "first"});
  const auto offer = post(UpdateAvailable{"0.3.0", "second"});
  EXPECT_THAT(offer, ElementsAre(R"({"s":"update","url":"second","version":"0.3.0"})"));
  EXPECT_EQ(ask({{"s", "update"}}), offer);

  EXPECT_THAT(ask({{"s", "account"}}),
              ElementsAre(R"({"email":null,"enabled":false,"s":"account"})"));
  EXPECT_THAT(ask({{"s", "deleteaccount"}, {"id", 9}}),
              ElementsAre(R"({"error":"signedOut","id":9,"s":"deleted"})"));
}

TEST_F(Handler, AFixturePairsInMemoryAndFailsWithoutAFileToPlay) {
  start(fixture_setup(std::nullopt));
  const auto no_picture = HasSubstr("--fixture without --play has no picture.");
  EXPECT_THAT(connect(office.key), ElementsAre(no_picture));
  read_link(office.link);
  EXPECT_THAT(
      connect(office.key, true),
      ElementsAre(HasSubstr("secure"), HasSubstr("approve"), of_kind("admitted"), of_kind("step"),
                  of_kind("video"), of_kind("message"), of_kind("message"), of_kind("stats"),
                  HasSubstr(fmt::format(R"("paired":[{{"key":"{}")", office.key)), no_picture));
  EXPECT_THAT(stored(), IsEmpty());
  EXPECT_THAT(sessions, IsEmpty());
}

}  // namespace
}  // namespace dorvik::app
