#include "host/src/shared/instance.h"

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>

#include "base/src/channel.h"
#include "base/tests/support/support.h"
#include "host/src/shared/sibling.h"

namespace dorvik::shared {
namespace {

using test::must;

void write_script(const Path& path, std::string_view body) {
  test::write_text(path, fmt::format("#!/bin/sh\n{}\n", body));
  permissions(path, std::filesystem::perms::owner_all);
}

bool wait_for_success(Child child) {
  std::optional<bool> success;
  test::eventually([&] { return (success = must(try_reap_child(child))).has_value(); });
  return must(success);
}

TEST(Instance, OnlyOneProcessIsTheInstanceUntilItDies) {
  const test::TempDir dir;
  const pid_t first = fork();
  if (first == 0) {
    const auto guard = listen_host_instance(dir.path());
    pause();
  }
  ASSERT_TRUE(test::eventually([&] { return notify_running_host(dir.path()).has_value(); }));
  EXPECT_FALSE(must(listen_host_instance(dir.path())));

  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  EXPECT_EQ(notify_running_host(dir.path()).error().kind, std::errc::connection_refused);
  EXPECT_TRUE(must(listen_host_instance(dir.path())));
}

TEST(Instance, TheListenerPassesOnlyShortWholeLinesOfText) {
  const test::TempDir dir;
  survive_broken_pipes();
  auto [sender, lines] = make_channel<std::string>();
  spawn_instance_listener(must(must(listen_single_instance(dir.path(), "app"))),
                          [sender](std::string_view line) { sender.send(std::string(line)); });

  test::Process silent({"/usr/bin/python3", "-uc",
                        "import socket, sys; s = socket.socket(socket.AF_UNIX);"
                        "s.connect(sys.argv[1]); s.send(b'no line feed'); print(); input()",
                        dir / "app.sock"});
  silent.read_line();
  for (const std::string& message : {std::string(4096, 'x'), {"\xFF"}, {" first\r\nsecond"}, {}}) {
    std::ignore = send_instance_message(dir.path(), "app", message);
  }
  EXPECT_EQ(lines.receive_blocking(test::patiently()), "first");
  EXPECT_EQ(lines.receive_blocking(test::patiently()), "");
}

TEST(Instance, ASlowPeerHasOneSecondForItsWholeLine) {
  const test::TempDir dir;
  survive_broken_pipes();
  auto [sender, lines] = make_channel<std::string>();
  spawn_instance_listener(must(must(listen_single_instance(dir.path(), "app"))),
                          [sender](std::string_view line) { sender.send(std::string(line)); });

  // Each byte comes well within a second of the one before it; the line as a whole does not.
  test::Process trickle({"/usr/bin/python3", "-uc",
                         "import socket, sys, time; s = socket.socket(socket.AF_UNIX);"
                         "s.connect(sys.argv[1])\n"
                         "try:\n"
                         "  for byte in b'slow\\n': s.send(bytes([byte])); time.sleep(0.5)\n"
                         "except OSError: pass\n"
                         "print()",
                         dir / "app.sock"});
  trickle.read_line();
  must(send_instance_message(dir.path(), "app", "quick"));
  EXPECT_EQ(lines.receive_blocking(test::patiently()), "quick");
}

TEST(Sibling, InheritsNeitherTheLockNorOurStreamsNorABrokenPipeSetting) {
  const test::TempDir dir;
  const test::ScopedEnv path("PATH", dir.path().native() + ":/usr/bin");
  survive_broken_pipes();
  const auto guard = must(listen_host_instance(dir.path()));
  const Fd careless(open((dir / "dorvik-host.lock").c_str(), O_RDONLY));
  write_script(
      dir / "sibling",
      R"((readlink /proc/$$/fd/[0-2] /proc/$$/fd/*; grep SigIgn /proc/$$/status) | tee "$1")");

  ASSERT_TRUE(wait_for_success(must(start_sibling("sibling", {dir / "seen"}))));
  const std::string seen = test::read_text(dir / "seen");
  EXPECT_THAT(seen, testing::StartsWith("/dev/null\n/dev/null\n/dev/null\n"));
  EXPECT_THAT(seen, Not(testing::ContainsRegex("[.]lock|socket")));
  const auto ignored = std::stoull(seen.substr(seen.rfind('\t')), nullptr, 16);
  EXPECT_EQ(ignored >> (SIGPIPE - 1) & 1, 0);
}

TEST(Sibling, RunsInASessionOfItsOwnSoThatOurTerminalCannotStopIt) {
  const test::TempDir dir;
  const test::ScopedEnv path("PATH", dir.path().native() + ":/usr/bin");
  // The fields after the command's name: state, parent, process group, session.
  write_script(dir / "sibling",
               R"(echo $$ $(cut -d')' -f2 /proc/$$/stat | cut -d' ' -f4,5) > "$1")");

  // A program such as the browser, too.
  for (const auto start : {start_sibling, start_program}) {
    ASSERT_TRUE(wait_for_success(must(start("sibling", {dir / "seen"}))));
    std::istringstream seen(test::read_text(dir / "seen"));
    pid_t pid = 0, group = 0, session = 0;
    seen >> pid >> group >> session;
    EXPECT_NE(session, getsid(0));
    EXPECT_EQ(session, pid);
    EXPECT_EQ(group, pid);
  }
}

TEST(Sibling, TheOneBesideUsComesBeforeTheSearchPath) {
  const test::TempDir dir;
  const test::ScopedEnv path("PATH", dir.path());
  const std::string own_name = std::filesystem::read_symlink("/proc/self/exe").filename();
  write_script(dir / own_name, "exit 1");
  write_script(dir / "only-on-path", "exit 1");
  EXPECT_TRUE(wait_for_success(must(start_sibling(own_name, {"--gtest_list_tests"}))));
  EXPECT_FALSE(wait_for_success(must(start_sibling("only-on-path", {}))));
  EXPECT_EQ(start_sibling("nowhere", {}).error().kind, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace dorvik::shared
