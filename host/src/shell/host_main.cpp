#include "host/src/shell/host_main.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <glib-unix.h>

#include "base/src/glib.h"
#include "base/src/log.h"
#include "host/src/avcodec/benchmark.h"
#include "host/src/shared/instance.h"
#include "host/src/shell/headless.h"
#include "host/src/shell/logging.h"
#include "host/src/shell/network_thread.h"
#include "host/src/shell/options.h"
#include "host/src/window/window.h"
#include "host/src/x11/display_list.h"
#include "proto/src/build_settings.h"
#include "proto/src/debug_text.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::linux_main");

/// Empty when the lock could not be set up, and the host runs without.
using Instance = std::optional<shared::InstanceGuard>;

void print_line(std::string_view line) {
  std::ignore = write_all(STDOUT_FILENO, bytes_of(fmt::format("{}\n", line)));
}

int run_benchmark() {
  print_line(kBenchHeader);
  for (const BenchRow& row : bench_encoders()) print_line(to_text(row));
  return EXIT_SUCCESS;
}

int failed_start(const Error& error) {
  kLog.error("{}", error);
  return EXIT_FAILURE;
}

int hand_over(const Path& dir, const HostOptions& options) {
  if (!options.open_pairing) {
    kLog.warn("already running");
  } else if (const auto asked = shared::notify_running_host(dir)) {
    kLog.info("asked the running host to open pairing");
  } else {
    kLog.error("asking the running host to open pairing: {}", asked.error());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

/// Has the main loop call `open_pairing` whenever a later start asks for it.
void serve_later_starts(Instance instance, std::function<void()> open_pairing) {
  if (!instance) return;
  shared::spawn_instance_listener(std::move(*instance), [open_pairing](std::string_view line) {
    if (line == shared::kOpenPairingLine) post_to_main(open_pairing, G_PRIORITY_DEFAULT_IDLE);
  });
}

/// The signals that end the host in good order: Ctrl+C, and the SIGTERM of a logout or a system's
/// shutdown. What the log says of each.
constexpr std::pair<int, const char*> kEndingSignals[] = {{SIGINT, "Ctrl+C"}, {SIGTERM, "SIGTERM"}};

/// Has the main loop call `quit` on the first of the ending signals. A second one ends the process
/// at once.
void quit_on_ending_signals(std::function<void()> quit) {
  struct Ending {
    std::function<void()> quit;
    std::vector<guint> watches;
  };
  struct Watch {
    const char* said;
    std::shared_ptr<Ending> ending;
  };
  auto ending = std::make_shared<Ending>(Ending{std::move(quit), {}});
  for (const auto& [number, said] : kEndingSignals) {
    ending->watches.push_back(g_unix_signal_add_full(
        G_PRIORITY_DEFAULT, number,
        [](gpointer held) -> gboolean {
          const auto& [said, shared] = *static_cast<Watch*>(held);
          const std::shared_ptr<Ending> ending = shared;
          kLog.info("{}", said);
          // Without a watch left, the signal has its default effect again.
          const guint fired = g_source_get_id(g_main_current_source());
          for (const guint watch : ending->watches) {
            if (watch != fired) g_source_remove(watch);
          }
          ending->quit();
          return G_SOURCE_REMOVE;
        },
        new Watch{said, ending}, [](gpointer held) { delete static_cast<Watch*>(held); }));
  }
}

void run_windowed(HostHub& hub, Receiver<WindowEvent> events, Instance instance,
                  const HostOptions& options) {
  window::WindowUi ui(hub, std::move(events),
                      {.open_pairing = options.open_pairing, .background = options.background});
  serve_later_starts(std::move(instance), [&ui] { ui.on_open_pairing(); });
  quit_on_ending_signals(shared::quit_main_loop);
  gtk_main();
}

void run_headless(const Error& why, Receiver<WindowEvent> events, Instance instance) {
  kLog.warn("no window: {}; no device can pair without --trust-invite (debug builds)", why);
  serve_later_starts(std::move(instance), [] { kLog.warn("no window to show the pairing QR in"); });
  headless_event_loop(std::move(events));
  const Handle<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
  quit_on_ending_signals([&loop] { g_main_loop_quit(loop.get()); });
  g_main_loop_run(loop.get());
}

int run_host(const HostOptions& options, Instance instance) {
  kLog.info("displays", field("displays", proto::debug_text(list_displays())));
  const auto has_window = window::init();
  auto runtime = Runtime::create();
  if (!runtime) return failed_start(runtime.error());

  auto [to_window, events] = make_channel<WindowEvent>();
  auto parts = runtime->block_on(run_network({.advertise = options.advertise,
                                              .bind = options.bind,
                                              .dump_path = options.dump_h264,
                                              .window = std::move(to_window),
                                              .has_window = has_window.has_value()}));
  if (!parts) return failed_start(parts.error());

  NetworkThread network(std::move(*runtime), std::move(*parts));
  if (has_window) {
    run_windowed(network.hub(), std::move(events), std::move(instance), options);
  } else {
    run_headless(has_window.error(), std::move(events), std::move(instance));
  }
  kLog.info("stopping");
  // An orderly exit would take the libraries apart under a thread that is still inside them.
  if (!network.shut_down()) std::_Exit(EXIT_SUCCESS);
  return EXIT_SUCCESS;
}

int host_main(std::span<const std::string_view> arguments) {
  const auto options = parse_host_options(arguments);
  if (!options) {
    write_to_stderr(kHostUsage);
    return EXIT_FAILURE;
  }
  init_logging();
  if (options->benchmark) return run_benchmark();

  const auto runtime_dir = env_absolute_path("XDG_RUNTIME_DIR");
  const Result<Path> dir = runtime_dir ? *runtime_dir : host_state_dir();
  auto claim = dir ? shared::listen_host_instance(*dir) : fail(dir);
  if (!claim) {
    kLog.warn("single-instance lock: {}", claim.error());
    return run_host(*options, std::nullopt);
  }
  if (!*claim) return hand_over(*dir, *options);
  return run_host(*options, std::move(*claim));
}

}  // namespace

int host_entry(std::span<const std::string_view> arguments) {
  survive_broken_pipes();
  if (arguments.size() == 1 && (arguments[0] == "-V" || arguments[0] == "--version")) {
    print_line(fmt::format("{} {}", shared::kHostProgram, proto::kBuildSettings.version));
    return EXIT_SUCCESS;
  }
  return host_main(arguments);
}

}  // namespace dorvik::host
