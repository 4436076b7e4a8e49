#include "app/src/page/assets.h"
#include "app/src/page/frames.h"
#include "app/src/page/policy.h"
#include "app/src/page/request.h"
#include "app/src/page/session_messages.h"
#include "base/tests/support/support.h"
#include "proto/src/codec.h"

namespace dorvik::app {
namespace {

using test::failure_of;
using test::must;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

template <typename Kind>
Kind parse_as(std::string_view text) {
  return std::get<Kind>(must(parse_page_request(text)));
}

TEST(PageRequest, ReadsFieldsInAnyOrderAndIgnoresOthers) {
  const auto plain = parse_as<request::Connect>(R"({"name":"Ñ","x":[1],"key":"k","s":"connect"})");
  EXPECT_EQ(std::tie(plain.key, plain.name), std::tuple("k", "Ñ"));
  EXPECT_FALSE(plain.pair || plain.request);
  EXPECT_TRUE(
      parse_as<request::Connect>(R"({"s":"connect","key":"","name":"","request":true})").request);

  EXPECT_EQ(parse_as<request::Invite>(R"({"s":"invite","id":0})").link, std::nullopt);
  EXPECT_EQ(parse_as<request::Invite>(R"({"s":"invite","id":0,"link":null})").link, std::nullopt);
  EXPECT_EQ(parse_as<request::Launch>(" {\"s\":\"launch\",\"id\":18446744073709551615}\n").id,
            UINT64_MAX);

  const auto rect = parse_as<request::Viewport>(R"({"s":"viewport","x":-1,"y":2.5,"w":3,"h":4})");
  EXPECT_EQ(std::tie(rect.x, rect.y, rect.w, rect.h), std::tuple(-1, 2.5, 3, 4));
  const auto verify = parse_as<request::Verify>(R"({"s":"verify","email":"e","code":"c","id":7})");
  EXPECT_EQ(std::tie(verify.email, verify.code, verify.id), std::tuple("e", "c", 7U));
}

TEST(PageRequest, RefusesWhatIsNotExactlyOneRequest) {
  for (const char* text : {
           "",
           "null",
           R"("close")",
           R"({})",
           R"({"s":1})",
           R"({"s":"Close"})",
           R"({"s":"close"}{"s":"close"})",
           R"({"s":"close","s":"close"})",
           R"({"s":"forget","key":"a","key":"b"})",
           R"({"s":"connect","key":"k"})",
           R"({"s":"connect","key":"k","name":"n","pair":null})",
           R"({"s":"invite","link":"l"})",
           R"({"s":"launch","id":-1})",
           R"({"s":"launch","id":1.0})",
           R"({"s":"launch","id":"1"})",
           R"({"s":"viewport","x":0,"y":0,"w":1})",
       }) {
    EXPECT_FALSE(parse_page_request(text)) << text;
  }
}

TEST(PageAssets, ServesTheWebClientByExactPath) {
  const struct {
    const char* url;
    const char* file;
    std::string_view type;
  } served[] = {
      {"dorvik://localhost", "index.html", "text/html; charset=utf-8"},
      {"dorvik://localhost?next=/app.js", "index.html", "text/html; charset=utf-8"},
      {"dorvik://localhost/index.html?version=1", "index.html", "text/html; charset=utf-8"},
      {"dorvik://localhost/session.js?x", "session.js", "text/javascript"},
      {"dorvik://elsewhere//session.js", "session.js", "text/javascript; charset=utf-8"},
      {"dorvik://localhost/ui/ui.css", "ui/ui.css", "text/css; charset=utf-8"},
      {"dorvik://localhost/ui/icon.svg", "ui/icon.svg", "image/svg+xml"},
      {"dorvik://localhost/ui/icon-32.png", "ui/icon-32.png", "image/png"},
  };
  for (const auto& [url, file, type] : served) {
    const Asset asset = must(serve_page_path(url));
    EXPECT_EQ(asset.content_type, type) << url;
    EXPECT_EQ(asset.contents, test::read_text(Path(DORVIK_SOURCE_DIR) / "web-client/app" / file));
  }
  for (const char* path :
       {"/UI/ui.css", "/ui%2Fui.css", "/ui/ui.css/", "/ui", "/ui/../app.js", "/fixture.js"}) {
    EXPECT_FALSE(serve_page_path(fmt::format("dorvik://localhost{}", path))) << path;
  }
}

TEST(PagePolicy, TrustsOnlyTheProgramsOwnOrigin) {
  const test::LogCapture log;
  auto [proxy, events] = make_channel<AppEvent>();
  const auto next = [&events]<typename Kind>(Kind) {
    return std::get<Kind>(must(events.try_receive()));
  };

  accept_page_message(proxy, start_url({}), "text");
  EXPECT_EQ(next(event::PageMessage{}).text, "text");
  EXPECT_TRUE(allow_navigation(proxy, "dorvik://localhost/other?x"));
  EXPECT_TRUE(next(event::Navigation{}).allowed);

  for (const std::string url : {"dorvik://localhost", "dorvik://localhost.evil.test/",
                                "tessary://localhost/", "https://localhost/", "about:blank"}) {
    accept_page_message(proxy, url, "text");
    EXPECT_TRUE(log.contains("ignoring a message from " + url));
    EXPECT_FALSE(allow_navigation(proxy, url));
    EXPECT_FALSE(next(event::Navigation{}).allowed) << url;
  }
}

TEST(PagePolicy, PassesTheDevelopmentOptionsInTheStartUrl) {
  EXPECT_EQ(start_url({.fixture = FixtureKind::Session, .navigate = 5, .lang = "es"}),
            start_url({}) + "&fixture=session&navigate=5&lang=es");
  EXPECT_THAT(start_up_scripts({}), ::testing::Not(::testing::Contains(HasSubstr("indexedDB"))));
}

std::string frame_of(const proto::Message& message) {
  return base64_text(must(proto::encode_message(message)));
}

TEST(PageFrames, LetsOnlyInputAndTheDisplayChoiceThrough) {
  for (const proto::Message& message : std::initializer_list<proto::Message>{
           proto::SelectDisplay{2}, proto::PointerMove{0.5F, 1}, proto::PointerButton{},
           proto::Scroll{}, proto::Key{4, true}, proto::Text{"ñ"}, proto::Action{},
           proto::KeyboardLayout{"us"}}) {
    EXPECT_EQ(must(decode_page_frame(frame_of(message))), message);
  }
  EXPECT_EQ(failure_of(decode_page_frame(frame_of(proto::Ping{}))), "not the page's to send: Ping");
  EXPECT_EQ(failure_of(decode_page_frame(frame_of(proto::Pen{}))), "not the page's to send: Pen");
  EXPECT_FALSE(decode_page_frame(frame_of(proto::Pair{"secret"})));

  const std::string padded = frame_of(proto::Text{""});
  EXPECT_FALSE(decode_page_frame(padded.substr(0, padded.find('='))));
  Bytes longer = must(proto::encode_message(proto::Key{}));
  longer.push_back(0);
  EXPECT_FALSE(decode_page_frame(base64_text(longer)));
}

std::vector<std::string> messages_for(PageSessionState& state, const viewer::SessionEvent& event,
                                      Duration at = 0s) {
  std::vector<std::string> texts;
  for (const auto& notice : state.session_to_page_messages(event, Instant{} + at)) {
    texts.push_back(notice.json);
  }
  return texts;
}

std::string message_with(const proto::Message& message) {
  return fmt::format(R"({{"b":"{}","s":"message"}})", frame_of(message));
}

TEST(PageSession, WalksThroughTheStepsAndAdmitsOnce) {
  using namespace viewer::event;
  constexpr auto kSecure = R"({"s":"step","step":"secure"})";
  PageSessionState plain(false, {});
  EXPECT_THAT(messages_for(plain, Connected{"Office"}), ElementsAre(kSecure));

  PageSessionState state(true, {});
  EXPECT_THAT(messages_for(state, PairCode{"012345"}),
              ElementsAre(R"({"code":"012345","s":"paircode"})"));
  EXPECT_THAT(messages_for(state, Connected{"\");alert(1)//\n"}),
              ElementsAre(kSecure, R"({"s":"step","step":"approve"})"));
  const DisplayChosen chosen{{{.id = 1, .name = "Main"}}, 1};
  const std::string list = message_with(proto::DisplayList{chosen.displays});
  EXPECT_THAT(messages_for(state, chosen),
              ElementsAre(R"({"hostName":"\");alert(1)//\n","s":"admitted"})",
                          R"({"s":"step","step":"video"})", R"({"s":"video"})", list));
  EXPECT_THAT(messages_for(state, chosen), ElementsAre(list));
  EXPECT_THAT(messages_for(state, Notice{"hm"}), ElementsAre(message_with(proto::Notice{"hm"})));
  EXPECT_THAT(messages_for(state, Paired{"Office", "ticket"}), IsEmpty());
}

TEST(PageSession, CountsBytesAndLossesFromOneRoundTripToTheNext) {
  using namespace viewer::event;
  PageSessionState state(false, {});
  state.add_bytes(2'625'000);
  messages_for(state, FramesLost{3});
  messages_for(state, FramesLost{2});
  EXPECT_THAT(messages_for(state, Rtt{1200}, 2s),
              ElementsAre(R"({"s":"stats","stats":{"framesDropped":5,"mbps":10.5,"rtt":1.2}})"));
  state.add_bytes(1);
  EXPECT_THAT(messages_for(state, Rtt{500}, 2s),
              ElementsAre(R"({"s":"stats","stats":{"framesDropped":0,"mbps":null,"rtt":0.5}})"));
}

TEST(PageSession, NamesEachFailureInThePagesWords) {
  using namespace viewer::error;
  const struct {
    SessionError error;
    bool pairing;
    const char* ending;
  } cases[] = {
      {Unreachable{"no answer"}, false, R"("kind":"unreachable","s":"failed","step":null})"},
      {WrongHost{}, false, R"("kind":"untrusted","s":"failed","step":null})"},
      {Version{13}, false, R"("kind":"version","s":"failed","step":"secure"})"},
      {Closed{true}, true, R"("kind":"closed","s":"failed","step":null})"},
      {Closed{false}, true, R"("kind":"badCode","s":"failed","step":null})"},
      {Closed{false}, false, R"("kind":"refused","s":"failed","step":null})"},
      {NoAnswer{}, false, R"("kind":"lost","s":"failed","step":null})"},
      {Unreadable{"junk"}, false, R"("kind":"lost","s":"failed","step":null})"},
  };
  for (const auto& [error, pairing, ending] : cases) {
    EXPECT_EQ(PageSessionState(pairing, {}).session_failed_message(error).json,
              fmt::format(R"({{"detail":"{}",{})", error, ending));
  }
  EXPECT_EQ(
      PageSessionState(false, {}).session_failed_message(TakenOver{"Tab"}).json,
      R"({"by":"Tab","detail":"Tab took over that computer.","kind":"replaced","s":"failed"})");
}

}  // namespace
}  // namespace dorvik::app
