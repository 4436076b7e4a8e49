#include "host/src/shared/store.h"

#include <atomic>
#include <future>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include "base/tests/support/support.h"
#include "host/src/shared/devices.h"
#include "host/src/shared/network.h"
#include "host/src/shared/onboarding.h"

namespace dorvik::shared {
namespace {

/// The name of the file whose closing fails, as on a network file system that writes back only
/// then; empty for none.
std::atomic<const char*> failing_close_name = "";
std::atomic<int> failing_close_error = 0;

/// While it lives, closing a file of that name releases it but reports `error`.
struct FailingClose {
  FailingClose(const char* name, int error) {
    failing_close_name = name;
    failing_close_error = error;
  }
  ~FailingClose() { failing_close_name = ""; }
};

bool close_fails(int descriptor) {
  const std::string_view name = failing_close_name.load();
  if (name.empty()) return false;
  std::error_code error;
  const Path open =
      std::filesystem::read_symlink(fmt::format("/proc/self/fd/{}", descriptor), error);
  return !error && open.filename() == name;
}

/// By this program, so far.
std::atomic<int> threads_started = 0;
/// How many of the next starts fail, as when the system has no thread left to give.
std::atomic<int> threads_to_refuse = 0;

}  // namespace
}  // namespace dorvik::shared

/// Counts the threads, and starts them as the C library does.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (dorvik::shared::threads_to_refuse > 0) {
    --dorvik::shared::threads_to_refuse;
    return EAGAIN;
  }
  ++dorvik::shared::threads_started;
  return create(thread, attributes, start, argument);
}

/// Takes the place of the C library's, for every close in this program.
extern "C" int close(int descriptor) {
  const bool fails = dorvik::shared::close_fails(descriptor);
  const int closed = static_cast<int>(syscall(SYS_close, descriptor));
  if (closed != 0 || !fails) return closed;
  errno = dorvik::shared::failing_close_error;
  return -1;
}

namespace dorvik::shared {
namespace {

using std::filesystem::perms;
using test::failure_of;
using test::must;
using test::read_text;
using test::write_text;
using testing::ElementsAre;

/// Approves the device and waits for its file, as a session does.
Result<> approve_device(ApprovedStore& store, const std::string& node_id, const std::string& name) {
  const auto snapshot = store.begin_approval(node_id, name);
  auto saved = store.file().save(snapshot);
  store.end_approval(snapshot.number, saved.has_value());
  return saved;
}

class Store : public testing::Test {
 protected:
  /// Makes every atomic write of the approved devices fail.
  void break_writes() { create_directory(dir_ / fmt::format("approved-devices.{}.tmp", getpid())); }

  test::LogCapture log_;
  test::TempDir dir_;
  const Path devices_file_ = dir_ / "approved-devices.json";
};

std::vector<std::string> names_in(const std::vector<ApprovedDevice>& devices) {
  std::vector<std::string> names;
  for (const auto& device : devices) names.push_back(device.name);
  return names;
}

std::vector<std::string> names_in(const ApprovedStore& store) { return names_in(store.devices()); }

/// A write into the pipe waits in its open until somebody reads.
void hang_writes_into(const Path& pipe) { ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0); }

bool waits_for_a_reader(pid_t thread) {
  return read_text(fmt::format("/proc/self/task/{}/wchan", thread)) == "wait_for_partner";
}

TEST_F(Store, TheDataDirectoryFollowsOnlyAnAbsoluteXdgVariable) {
  const struct {
    std::optional<std::string> xdg, home;
    const char* dir;
  } cases[] = {
      {"/data", std::nullopt, "/data/dorvik"},
      {"relative", "/home/u", "/home/u/.local/share/dorvik"},
      {"", std::nullopt, "HOME is not set"},
  };
  for (const auto& [xdg, home, expected] : cases) {
    const test::ScopedEnv xdg_variable("XDG_DATA_HOME", xdg);
    const test::ScopedEnv home_variable("HOME", home);
    const auto dir = host_data_dir();
    EXPECT_EQ(dir ? dir->native() : dir.error().text, expected);
  }
}

TEST_F(Store, WritesArePrivateAndWhole) {
  const Path file = dir_ / "a/b/state.json";
  EXPECT_EQ(must(read_file_if_exists(file)), std::nullopt);
  must(write_atomically(file, bytes_of("a long first text")));
  permissions(file.parent_path(), perms::all);
  must(write_atomically(file, bytes_of("short")));

  EXPECT_EQ(read_text(file), "short");
  EXPECT_EQ(status(file).permissions(), perms::owner_read | perms::owner_write);
  EXPECT_EQ(status(dir_ / "a").permissions(), perms::owner_all);
  EXPECT_EQ(status(dir_ / "a/b").permissions(), perms::owner_all);
  EXPECT_FALSE(read_file_if_exists(dir_ / "a"));
}

TEST_F(Store, AFileWhoseCloseFailsDoesNotReplaceTheOldOneNorStayBesideIt) {
  const Path file = dir_ / "state.json";
  must(write_atomically(file, bytes_of("good")));
  const std::string temporary = fmt::format("state.{}.tmp", getpid());
  const auto written = [&] {
    const FailingClose failing(temporary.c_str(), EIO);
    return write_atomically(file, bytes_of("damaged"));
  }();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, std::errc::io_error);
  EXPECT_EQ(read_text(file), "good");
  EXPECT_FALSE(exists(dir_ / temporary));

  // Closed all the same, after the data was flushed.
  const FailingClose interrupted(temporary.c_str(), EINTR);
  must(write_atomically(file, bytes_of("new")));
  EXPECT_EQ(read_text(file), "new");
}

TEST_F(Store, AFileThatCannotBePutInPlaceLeavesNothingBehind) {
  // A folder that is not empty takes no file's place.
  const Path file = dir_ / "state.json";
  create_directory(file);
  write_text(file / "in the way", "");
  EXPECT_FALSE(write_atomically(file, bytes_of("new")));
  const std::filesystem::directory_iterator left(dir_.path());
  EXPECT_EQ(std::distance(begin(left), end(left)), 1);
}

TEST_F(Store, TheLeftoversOfWritesWhoseProcessIsGoneAreRemoved) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const struct {
    std::string name;
    bool kept;
  } files[] = {
      {fmt::format("approved-devices.{}.tmp", child), false},
      {fmt::format("secret-key.{}.tmp", child), false},
      {fmt::format("approved-devices.{}.tmp", getpid()), true},
      {"approved-devices.1.tmp", true},
      {fmt::format("approved-devices.0{}.tmp", child), true},
      {fmt::format("approved-devices.{}.json", child), true},
      {fmt::format(".{}.tmp", child), true},
      {"approved-devices.tmp", true},
      {"approved-devices.x1.tmp", true},
  };
  for (const auto& file : files) write_text(dir_ / file.name, "");
  const Path folder = dir_ / fmt::format("folder.{}.tmp", child);
  create_directory(folder);

  remove_leftover_writes(dir_.path());
  for (const auto& [name, kept] : files) EXPECT_EQ(exists(dir_ / name), kept) << name;
  EXPECT_TRUE(exists(folder));
  remove_leftover_writes(dir_ / "missing");
}

TEST_F(Store, TheDeviceIdIsAUuidMadeOnceAndNeverReplaced) {
  const auto id = must(load_device_id(dir_.path()));
  EXPECT_EQ(id[6] >> 4, 4);
  EXPECT_EQ(id[8] >> 6, 2);
  EXPECT_EQ(must(load_device_id(dir_.path())), id);

  const Path file = dir_ / "device-id.bin";
  resize_file(file, 15);
  EXPECT_EQ(failure_of(load_device_id(dir_.path())), file.native() + ": 15 bytes, expected 16");
  EXPECT_EQ(file_size(file), 15);
}

TEST_F(Store, ApprovedDevicesAreKeptByNameWithOneEntryEach) {
  auto store = load_approved_devices(dir_.path());
  for (const auto* name : {"Émile", "adam", "Zoe", "bob"}) must(approve_device(store, name, name));
  must(approve_device(store, "adam", "ZOE"));
  EXPECT_THAT(names_in(store), ElementsAre("bob", "Zoe", "ZOE", "Émile"));
  EXPECT_EQ(load_approved_devices(dir_.path()).devices(), store.devices());
}

TEST_F(Store, TheDevicesFileHasItsExactForm) {
  write_text(devices_file_, R"([{"name":"b","nodeID":"1","lastConnected":12,"other":0},
                                {"nodeID":"2","name":"a","lastConnected":null}])");
  auto store = load_approved_devices(dir_.path());
  must(store.file().save(store.forget_approved_device("unknown")));
  EXPECT_EQ(read_text(devices_file_),
            R"([{"nodeID":"1","name":"b","lastConnected":12.0},{"nodeID":"2","name":"a"}])");

  must(store.file().save(*store.touch_approved_device("2")));
  EXPECT_THAT(names_in(store), ElementsAre("b", "a"));
  EXPECT_NEAR(*store.devices()[1].last_connected, time(nullptr) - 978'307'200, 600);
  EXPECT_EQ(load_approved_devices(dir_.path()).devices(), store.devices());
  EXPECT_FALSE(store.touch_approved_device("unknown"));
}

TEST_F(Store, ASaveThatComesLateLeavesTheLaterOneInPlace) {
  auto store = load_approved_devices(dir_.path());
  must(approve_device(store, "1", "a"));
  const ApprovedSnapshot touched = *store.touch_approved_device("1");
  must(approve_device(store, "2", "b"));
  const ApprovedSnapshot forgotten = store.forget_approved_device("1");
  must(store.file().save(forgotten));
  must(store.file().save(touched));
  EXPECT_THAT(names_in(load_approved_devices(dir_.path())), ElementsAre("b"));
}

TEST_F(Store, ADeviceBeingSavedIsInTheFileAtOnceButApprovedOnlyOnceSaved) {
  auto store = load_approved_devices(dir_.path());
  must(approve_device(store, "1", "a"));
  const ApprovedSnapshot kept = store.begin_approval("2", "b");
  const ApprovedSnapshot refused = store.begin_approval("3", "c");
  EXPECT_THAT(names_in(kept.devices), ElementsAre("a", "b"));
  EXPECT_THAT(names_in(store), ElementsAre("a"));
  EXPECT_FALSE(store.touch_approved_device("2"));

  const ApprovedSnapshot touched = *store.touch_approved_device("1");
  EXPECT_THAT(names_in(touched.devices), ElementsAre("a", "b", "c"));
  must(store.file().save(touched));
  EXPECT_FALSE(store.end_approval(kept.number, true));
  EXPECT_THAT(names_in(store), ElementsAre("a", "b"));

  // The touch has written the refused device, so the list is written again without it.
  const auto again = store.end_approval(refused.number, false);
  ASSERT_TRUE(again);
  EXPECT_THAT(names_in(again->devices), ElementsAre("a", "b"));
  must(store.file().save(*again));
  EXPECT_EQ(load_approved_devices(dir_.path()).devices(), store.devices());

  // Refused with no later change, the device never reached the file.
  const ApprovedSnapshot alone = store.begin_approval("4", "d");
  EXPECT_FALSE(store.end_approval(alone.number, false));
  EXPECT_THAT(names_in(store), ElementsAre("a", "b"));

  // Forgotten while being saved, it is approved by no save.
  const ApprovedSnapshot forgotten = store.begin_approval("5", "e");
  EXPECT_THAT(names_in(store.forget_approvals()->devices), ElementsAre("a", "b"));
  EXPECT_FALSE(store.forget_approvals());
  EXPECT_FALSE(store.end_approval(forgotten.number, true));
  EXPECT_THAT(names_in(store), ElementsAre("a", "b"));
}

TEST_F(Store, TheFileHasAThreadOnlyFromItsFirstSaveUntilItIsFinished) {
  write_text(devices_file_, R"([{"nodeID":"1","name":"a"}])");
  const int threads = threads_started;
  EXPECT_TRUE(load_onboarding_progress(dir_.path()).first_run_done);
  auto store = load_approved_devices(dir_.path());
  EXPECT_EQ(threads_started, threads) << "reading starts no thread";

  const auto unexpected = [](const Error& error) { ADD_FAILURE() << error.text; };
  store.file().save_later(store.forget_approved_device("1"), unexpected);
  EXPECT_EQ(threads_started, threads + 1);
  EXPECT_TRUE(store.file().finish(test::patiently()));
  EXPECT_EQ(read_text(devices_file_), "[]");

  // Written at once from now on.
  const ApprovedSnapshot approval = store.begin_approval("2", "b");
  store.file().save_later(approval, unexpected);
  EXPECT_THAT(names_in(load_approved_devices(dir_.path())), ElementsAre("b"));
  EXPECT_EQ(threads_started, threads + 1);
}

TEST_F(Store, AHungDiskHoldsTheEndNoLongerThanItsDeadline) {
  // In both, whoever saves writes, with the next save coming from another thread meanwhile.
  for (const bool finished_first : {false, true}) {
    SCOPED_TRACE(finished_first ? "after a finish" : "without a thread of its own");
    write_text(devices_file_, R"([{"nodeID":"1","name":"a"}])");
    auto store = load_approved_devices(dir_.path());
    const ApprovedFile file = store.file();
    if (finished_first) {
      ASSERT_TRUE(file.finish(test::patiently()));
    }
    const Path pipe = dir_ / fmt::format("approved-devices.{}.tmp", getpid());
    hang_writes_into(pipe);

    std::atomic<bool> go = false;
    std::atomic<pid_t> writer = 0;
    std::atomic<bool> failed = false;
    std::jthread hung([&, forgotten = store.forget_approved_device("1")] {
      while (!go) std::this_thread::yield();
      writer = gettid();
      file.save_later(forgotten, [&](const Error&) { failed = true; });
    });
    if (!finished_first) threads_to_refuse = 1;
    go = true;
    ASSERT_TRUE(test::eventually([&] { return writer != 0 && waits_for_a_reader(writer); }));
    threads_to_refuse = 0;

    auto ending = std::async(std::launch::async, [&, approval = store.begin_approval("2", "b")] {
      file.save_later(approval, [](const Error& error) { ADD_FAILURE() << error.text; });
      return file.finish(Clock::now() + 20ms);
    });
    const bool ended = ending.wait_for(test::kPatience) == std::future_status::ready;
    test::drain(pipe);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ending.get()) << "still writing at the deadline";
    hung.join();
    // A pipe takes no fsync; the write after it is taken by the same thread.
    EXPECT_TRUE(failed);
    EXPECT_THAT(names_in(load_approved_devices(dir_.path())), ElementsAre("b"));
    EXPECT_TRUE(file.finish(test::patiently()));
  }
}

TEST_F(Store, AnUnreadableDevicesFileApprovesNobodyAndIsLeftAlone) {
  for (const auto* text : {"", "{}", R"([{"nodeID":"1","name":"a"},{"name":"b"}])",
                           R"([{"nodeID":"1","nodeID":"2","name":"a"}])"}) {
    const test::LogCapture log;
    write_text(devices_file_, text);
    EXPECT_TRUE(load_approved_devices(dir_.path()).devices().empty()) << text;
    EXPECT_TRUE(log.contains("approved devices unreadable, starting with none: "));
    EXPECT_EQ(read_text(devices_file_), text);
  }
}

TEST_F(Store, AFailedSaveApprovesNobodyButStillForgets) {
  auto store = load_approved_devices(dir_.path());
  must(approve_device(store, "1", "a"));
  const std::string saved = read_text(devices_file_);
  break_writes();
  EXPECT_FALSE(approve_device(store, "2", "b"));
  EXPECT_THAT(names_in(store), ElementsAre("a"));
  EXPECT_FALSE(store.file().save(store.forget_approved_device("1")));
  EXPECT_TRUE(store.devices().empty());
  EXPECT_EQ(read_text(devices_file_), saved);
}

TEST_F(Store, AFileSwitchesPairingRequestsOff) {
  EXPECT_TRUE(pair_requests_allowed(dir_.path()));
  write_text(dir_ / "pair-requests.off", "");
  EXPECT_FALSE(pair_requests_allowed(dir_.path()));
}

TEST_F(Store, UnreadableProgressStartsFromWhetherAnyDeviceIsApproved) {
  EXPECT_EQ(serialize_progress(load_onboarding_progress(dir_.path())),
            R"({"first_run_done":false,"dismissed":false,"funnel":{"counts":{}}})");
  auto store = load_approved_devices(dir_.path());
  must(approve_device(store, "1", "a"));
  const std::pair<const char*, Progress> cases[] = {
      {R"({"dismissed":true,"other":1})", {.dismissed = true}},
      {"", {.first_run_done = true}},
      {R"({"funnel":{}})", {.first_run_done = true}},
      {R"({"funnel":{"counts":{"a":-1}}})", {.first_run_done = true}},
  };
  for (const auto& [text, progress] : cases) {
    write_text(dir_ / "onboarding.json", text);
    EXPECT_EQ(load_onboarding_progress(dir_.path()), progress) << text;
  }
  EXPECT_TRUE(log_.contains("onboarding progress unreadable, starting fresh: "));
}

TEST(RelayList, IsHttpsUrlsBetweenCommasAndWhiteSpace) {
  EXPECT_TRUE(must(parse_relay_urls(" ,\n,")).empty());
  const auto urls = must(parse_relay_urls("HTTPS://b.example,\u3000https://a.example:8443"));
  EXPECT_EQ(fmt::format("{}", fmt::join(urls, " ")), "https://b.example/ https://a.example:8443/");
  EXPECT_EQ(failure_of(parse_relay_urls("https://a.example http://b.example")),
            "http://b.example is not an https URL");
  EXPECT_THAT(failure_of(parse_relay_urls("relay")), testing::StartsWith("relay: "));
}

}  // namespace
}  // namespace dorvik::shared
