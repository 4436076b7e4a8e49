// The real web view, made to misbehave by a start-up script.
#include "app/src/window/web_view.h"

#include <regex>

#include "app/src/page/policy.h"
#include "app/src/window/toolkit.h"
#include "base/src/overloaded.h"
#include "base/tests/support/xvfb.h"

/// WebKit keeps its processes' proxies and their settings until the program ends.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace dorvik::app {
namespace {

/// Reports with messages that begin with "test:", which the web client's own never do.
constexpr const char* kUnrulyScript = R"(
  const say = (text) => window.ipc.postMessage(`test: ${text}`);
  addEventListener("load", async () => {
    const missing = await fetch("missing.js");
    say(`secure ${isSecureContext}, missing ${missing.status}`);
    const frame = document.body.appendChild(document.createElement("iframe"));
    frame.src = "data:text/html,<script>webkit.messageHandlers.ipc.postMessage('test: in')</script>";
    location.href = "https://evil.test/";
    window.dorvik = {
      receive: (notice) => {
        if (notice.step === "refuse") throw new Error("refused");
        say(`${notice.step} at ${location.host}`);
      },
    };
  });
)";

TEST(WebView, StaysOnItsOwnPageAndCarriesTextBothWays) {
  const Instant started = Clock::now();
  const test::Xvfb screen;
  const test::TempDir dir;
  const test::ScopedEnv no_screen_reader("NO_AT_BRIDGE", "1");
  const test::LogCapture log;
  test::must(start_toolkit(RenderingMode::Software));

  auto [proxy, events] = make_channel<AppEvent>();
  WebViewSetup setup{.data_dir = dir.path(),
                     .start_url = start_url({}),
                     .start_up_scripts = start_up_scripts({}),
                     .rendering = RenderingMode::Software,
                     .started = started};
  setup.start_up_scripts.emplace_back(kUnrulyScript);
  WebView view(setup, proxy);

  std::vector<std::string> seen;
  const auto sees = [&](std::size_t count) {
    return test::eventually([&] {
      while (g_main_context_iteration(nullptr, false)) continue;
      while (const auto event = events.try_receive()) {
        match(
            *event,
            [&](const event::PageMessage& message) {
              if (message.text.starts_with("test:")) seen.push_back(message.text);
            },
            [&](const event::Navigation& to) {
              if (!to.allowed && to.url != "about:blank") seen.push_back(to.url.substr(0, 9));
            },
            [](const auto&) {});
      }
      return seen.size() >= count;
    });
  };

  ASSERT_TRUE(sees(3)) << ::testing::PrintToString(seen);
  // Counted from the start, which cannot be longer ago than this test's.
  const std::regex loaded("loaded dorvik://\\S+ ms=(\\d+)");
  std::string text;
  std::smatch load;
  ASSERT_TRUE(test::eventually([&] {
    while (g_main_context_iteration(nullptr, false)) continue;
    text = log.text();
    return std::regex_search(text, load, loaded);
  })) << text;
  EXPECT_LE(std::stoll(load[1]), (Clock::now() - started) / 1ms);
  view.post_to_page(step_message("refuse"));
  const std::string hostile = "\"});alert(1)//</script>\u2028ñ";
  view.post_to_page(step_message(hostile));
  ASSERT_TRUE(sees(4));
  EXPECT_THAT(seen,
              ::testing::UnorderedElementsAre("test: secure true, missing 404", "data:text",
                                              "https://e", "test: " + hostile + " at localhost"));
  const std::regex refused("WARN dorvik_app::app: posting to the page: .*Error: refused");
  EXPECT_TRUE(test::eventually([&] {
    while (g_main_context_iteration(nullptr, false)) continue;
    return std::regex_search(log.text(), refused);
  })) << log.text();
}

}  // namespace
}  // namespace dorvik::app
