#include "app/src/desktop.h"
#include "app/src/instance.h"
#include "app/src/options.h"
#include "app/src/window/rendering.h"
#include "base/tests/support/support.h"

namespace dorvik::app {
namespace {

using test::must;
using test::ScopedEnv;
using Arguments = std::vector<std::string_view>;

constexpr std::string_view kLink = "tessary://pair?ticket=t";

TEST(Options, TakesTheLastOfEachOptionAndOnePairingLink) {
  const AppOptions options = must(parse_options(
      Arguments{"--lang", "en", "dorvik://open", "--play", "--verbose", "--seconds", "+5", kLink,
                "--fixture", "first", "--lang", "es", "--navigate", "18446744073709551615"}));
  EXPECT_EQ(options.link, kLink);
  EXPECT_EQ(options.fixture, FixtureKind::First);
  EXPECT_EQ(options.play_path, "--verbose");
  EXPECT_FALSE(options.verbose);
  EXPECT_EQ(options.seconds, 5U);
  EXPECT_EQ(options.navigate, UINT64_MAX);
  EXPECT_EQ(options.lang, "es");
  EXPECT_EQ(must(parse_options(Arguments{"tessary:anything"})).link, std::nullopt);
}

TEST(Options, RefusesAnythingElse) {
  for (const Arguments& arguments : std::initializer_list<Arguments>{
           {"--version", "--verbose"},
           {"--lang"},
           {"--lang", "EN"},
           {"--fixture", "none"},
           {"--seconds", "-5"},
           {"--seconds", "5s"},
           {"--seconds", ""},
           {"--seconds", "18446744073709551616"},
           {"--play", "file"},
           {"--navigate", "3"},
           {kLink, kLink},
           {kLink, "dorvik://open"},
           {"https://example.test/"},
           {"dorvik://pair?name=\xff"},
       }) {
    EXPECT_FALSE(parse_options(arguments)) << ::testing::PrintToString(arguments);
  }
}

TEST(Desktop, FallsBackToAPrivateRuntimeFolderAndAPlainName) {
  const test::TempDir dir;
  const ScopedEnv data("XDG_DATA_HOME", dir.path());
  const ScopedEnv runtime("XDG_RUNTIME_DIR", "relative");
  EXPECT_EQ(must(runtime_dir()), dir / "dorvik/dorvik-viewer");
  EXPECT_EQ(std::filesystem::status(must(runtime_dir())).permissions(),
            std::filesystem::perms::owner_all);

  EXPECT_EQ(device_name(dir / "hostname"), "Linux PC");
  for (const auto& [text, name] :
       {std::pair{"  sofa\n", "sofa"}, {" \n", "Linux PC"}, {"\xff\n", "Linux PC"}}) {
    test::write_text(dir / "hostname", text);
    EXPECT_EQ(device_name(dir / "hostname"), name);
  }
}

TEST(Instance, PassesOnlyAPairingLinkOnToTheRunningApp) {
  const test::TempDir dir;
  const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
  EXPECT_FALSE(hand_over_link(""));
  auto [proxy, events] = make_channel<AppEvent>();
  spawn_handover_listener(must(must(acquire_single_instance())), proxy);
  EXPECT_FALSE(must(acquire_single_instance()));

  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"", std::nullopt}, {"dorvik://open", std::nullopt}, {fmt::format(" {} ", kLink), kLink}};
  for (const auto& [line, link] : cases) {
    must(hand_over_link(line));
    EXPECT_EQ(std::get<event::HandedOver>(must(events.receive_blocking(test::patiently()))).link,
              link);
  }
}

TEST(Rendering, LeavesAComputerWithAGpuOnItsDefaultsUnlessWebKitIsNotToUseIt) {
  const test::TempDir devices;
  const ScopedEnv compositing("WEBKIT_DISABLE_COMPOSITING_MODE", std::nullopt);
  const ScopedEnv dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", "0");
  const ScopedEnv mesa("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
  EXPECT_EQ(choose_rendering_mode(devices.path()), RenderingMode::Software);
  std::filesystem::create_directory(devices / "dri");
  test::write_text(devices / "dri/card0", "");
  EXPECT_EQ(choose_rendering_mode(devices.path()), RenderingMode::Software);
  test::write_text(devices / "dri/renderD128", "");
  EXPECT_EQ(choose_rendering_mode(devices.path()), RenderingMode::Accelerated);

  for (const char* name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
    const ScopedEnv off(name, "1");
    EXPECT_EQ(choose_rendering_mode(devices.path()), RenderingMode::Software) << name;
  }
}

}  // namespace
}  // namespace dorvik::app
