#include "app/src/app_main.h"

#include <algorithm>
#include <cstdlib>

#include "app/src/account/backend.h"
#include "app/src/decode/bench.h"
#include "app/src/desktop.h"
#include "app/src/fixture/samples.h"
#include "app/src/handler/app_state.h"
#include "app/src/instance.h"
#include "app/src/options.h"
#include "app/src/page/policy.h"
#include "app/src/window/app_window.h"
#include "app/src/window/toolkit.h"
#include "app/src/workers/host_program.h"
#include "base/src/log.h"
#include "host/src/shared/annexb.h"
#include "host/src/shared/gtk.h"
#include "host/src/shared/store.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

/// A timed playback ends itself; this much later it is taken to have shown no picture at all.
constexpr auto kPlayGrace = 30s;

/// `--seconds` is cut to this, which the main loop's timers can still count in milliseconds.
constexpr std::chrono::seconds kLongestRun = std::chrono::days(49);

void install_logging(bool verbose) {
  const auto filter =
      fmt::format("warn,dorvik_viewer=info,dorvik_app={}", verbose ? "debug" : "info");
  install_logger(LogFilter::parse(filter).value(), write_to_stderr);
}

int hand_over_to_running_app(const AppOptions& options) {
  if (const auto handed = hand_over_link(options.link.value_or("")); !handed) {
    kLog.error("handing over to the running app: {}", handed.error());
    return EXIT_FAILURE;
  }
  kLog.info("handed over to the running app");
  return EXIT_SUCCESS;
}

Result<std::optional<AccessUnits>> load_play_units(const std::optional<Path>& path) {
  if (!path) return std::nullopt;
  const auto stream = read_file(*path);
  if (!stream) return fail(stream);
  AccessUnits units = shared::split_access_units(*stream);
  kLog.info("playing {}", path->string(), field("frames", units.size()));
  return units;
}

std::optional<Duration> run_length(const AppOptions& options) {
  if (!options.seconds) return std::nullopt;
  return std::chrono::seconds(std::min<std::uint64_t>(*options.seconds, kLongestRun.count()));
}

Instant seconds_deadline(Instant started, Duration length, bool play) {
  return started + length + (play ? kPlayGrace : 0s);
}

AppSetup fixture_setup(Shell& shell, FixtureKind kind, std::optional<AccessUnits> play_units) {
  auto [paired, nearby] = fixture_hosts(kind == FixtureKind::First);
  return {.hosts = HostList(shell, std::move(paired), std::move(nearby)),
          .connector = FixturePlayer(shell, std::move(play_units))};
}

Result<AppSetup> live_setup(Shell& shell, const EventProxy& proxy) {
  const auto data_dir = viewer_data_dir();
  if (!data_dir) return fail(data_dir);
  shared::remove_leftover_writes(*data_dir);
  const auto start_session = [&shell, proxy, data_dir](const Destination& host, SessionId id) {
    return start_session_thread(*data_dir, host, id, proxy, shell.frame_slot());
  };
  return AppSetup{
      .hosts = HostList(shell, *data_dir),
      .connector = start_session,
      .backend = proto::service_settings().transform(make_backend_client).value_or(nullptr),
      .data_dir = *data_dir};
}

std::optional<viewer::LanBrowse> start_lan_browse(const EventProxy& proxy) {
  return viewer::browse_lan_hosts(
      [proxy](HostEntries hosts) { proxy.send(event::LanHosts{std::move(hosts)}); });
}

void start_update_check(const EventProxy& proxy) {
  const auto manifest = update_manifest_url(env_text("DORVIK_UPDATE_URL"));
  if (!manifest) return;
  start_update_thread(*manifest, [proxy](UpdateAvailable found) { proxy.send(std::move(found)); });
}

[[noreturn]] void run_event_loop(AppWindow& window, Receiver<AppEvent> events, AppState& state,
                                 std::optional<Instant> deadline) {
  receive_on_main(std::move(events),
                  [&state](AppEvent event) { state.handle_app_event(std::move(event)); });
  window.on_close_request([&state] { state.handle_close_request(); });
  shared::MainTimer time_limit;
  if (deadline) {
    const Duration left = std::max<Duration>(*deadline - Clock::now(), 0s);
    time_limit = shared::MainTimer(std::chrono::ceil<std::chrono::milliseconds>(left), [&window] {
      kLog.info("--seconds: quitting");
      window.quit();
    });
  }
  gtk_main();
  // Workers are still running, and would meet the globals that an ordinary exit destroys.
  std::quick_exit(EXIT_SUCCESS);
}

/// Returns only what has kept the app from starting.
Error run_app(const AppOptions& options, std::optional<shared::InstanceGuard> instance) {
  const Instant started = Clock::now();
  auto play_units = load_play_units(options.play_path);
  if (!play_units) return play_units.error();
  if (!options.fixture) start_host_in_background();

  const RenderingMode rendering = choose_rendering_mode();
  if (const auto toolkit = start_toolkit(rendering); !toolkit) return toolkit.error();
  const auto page_dir = webview_data_dir(options.fixture.has_value());
  if (!page_dir) return page_dir.error();
  auto [proxy, events] = make_channel<AppEvent>();
  if (instance) spawn_handover_listener(std::move(*instance), proxy);

  const bool play = options.play_path.has_value();
  const auto length = run_length(options);
  const WebViewSetup page{.data_dir = *page_dir,
                          .start_url = start_url(options),
                          .start_up_scripts = start_up_scripts(options),
                          .rendering = rendering,
                          .started = started};
  AppWindow window(page, play ? length : std::nullopt, proxy);

  auto setup = options.fixture ? fixture_setup(window, *options.fixture, std::move(*play_units))
                               : live_setup(window, proxy);
  if (!setup) return setup.error();
  setup->launch_link = options.link;
  setup->keystrokes = options.verbose ? Keystrokes::Logged : Keystrokes::Hidden;
  AppState state(window, proxy, std::move(*setup));
  const auto browse = options.fixture ? std::nullopt : start_lan_browse(proxy);
  if (!options.fixture) start_update_check(proxy);

  const auto deadline =
      length.transform([&](Duration run) { return seconds_deadline(started, run, play); });
  run_event_loop(window, std::move(events), state, deadline);
}

}  // namespace

int app_main(std::span<const std::string_view> arguments) {
  const auto options = parse_options(arguments);
  if (!options) {
    write_to_stderr(usage_text());
    return EXIT_FAILURE;
  }
  install_logging(options->verbose);
  if (options->bench_path) return run_decoder_bench(*options->bench_path);

  std::optional<shared::InstanceGuard> instance;
  if (!options->fixture) {
    auto acquired = acquire_single_instance();
    if (!acquired) {
      kLog.warn("single-instance lock: {}", acquired.error());
    } else if (*acquired) {
      instance = std::move(*acquired);
    } else {
      return hand_over_to_running_app(*options);
    }
  }
  kLog.error("{}", run_app(*options, std::move(instance)));
  return EXIT_FAILURE;
}

}  // namespace dorvik::app
