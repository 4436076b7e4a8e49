#include "viewer/src/hosts.h"

#include <sys/wait.h>

#include "base/tests/support/support.h"

namespace dorvik::viewer {
namespace {

using test::must;
using testing::ElementsAre;
using testing::HasSubstr;

struct PairedHosts : testing::Test {
  test::LogCapture log;
  test::TempDir dir;
  const Path file = dir / "paired-hosts.json";
  const Path set_aside = dir / "paired-hosts.json.bad";
  const PairedHost a{"Ann", "aa", "t1"};
  const PairedHost b{"Bö \"b\"", "bb", "t2"};
};

TEST_F(PairedHosts, KeepsOneEntryForEachHostNewestFirst) {
  const Path fresh = dir / "not/yet";
  EXPECT_THAT(must(load_paired_hosts(fresh)), ElementsAre());
  must(save_paired_host(fresh, {"Old name", a.node_id, "old ticket"}));
  must(save_paired_host(fresh, b));
  must(save_paired_host(fresh, a));
  must(forget_paired_host(fresh, "unknown"));
  EXPECT_EQ(test::read_text(fresh / "paired-hosts.json"),
            R"([{"name":"Ann","nodeID":"aa","ticket":"t1"},)"
            R"({"name":"Bö \"b\"","nodeID":"bb","ticket":"t2"}])");

  must(forget_paired_host(fresh, a.node_id));
  EXPECT_THAT(must(load_paired_hosts(fresh)), ElementsAre(b));
}

TEST_F(PairedHosts, ReadsMoreFormsThanItWrites) {
  test::write_text(file, R"( [ {"ticket":"t1","later":[1],"nodeID":"aa","name":"Ann"},
                               ["Ann", "aa", "t1"] ] )");
  EXPECT_THAT(must(load_paired_hosts(dir.path())), ElementsAre(a, a));
}

TEST_F(PairedHosts, SaysWhatIsWrongWithAFile) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "a sequence"},
      {"[]x", "syntax error"},
      {"[1]", "struct PairedHost"},
      {R"([["a","b"]])", "struct PairedHost with 3 elements"},
      {R"([["a","b",3]])", "a string"},
      {R"([{"name":"a","ticket":"t"}])", "missing field `nodeID`"},
      {R"([{"name":"a","name":"a","nodeID":"n","ticket":"t"}])", "duplicate field `name`"},
  };
  for (const auto& [text, error] : cases) {
    test::write_text(file, text);
    EXPECT_THAT(test::failure_of(load_paired_hosts(dir.path())), HasSubstr(error)) << text;
  }
}

TEST_F(PairedHosts, SetsADamagedFileAsideOnlyToWrite) {
  test::write_text(file, "[{damaged");
  EXPECT_THAT(load_paired_hosts_lenient(dir.path()), ElementsAre());
  EXPECT_TRUE(log.contains("paired hosts unreadable, starting with none: "));
  EXPECT_FALSE(exists(set_aside));

  must(save_paired_host(dir.path(), a));
  EXPECT_TRUE(log.contains("paired hosts unreadable, kept as " + set_aside.string()));
  EXPECT_EQ(test::read_text(set_aside), "[{damaged");
  EXPECT_THAT(must(load_paired_hosts(dir.path())), ElementsAre(a));
}

TEST_F(PairedHosts, LeavesADamagedFileThatCannotBeSetAside) {
  test::write_text(file, "damaged");
  create_directory(set_aside);
  EXPECT_FALSE(save_paired_host(dir.path(), a));
  EXPECT_EQ(test::read_text(file), "damaged");
}

TEST_F(PairedHosts, LosesNothingWhenTwoProcessesSaveAtOnce) {
  constexpr int kEach = 40;
  const pid_t child = fork();
  bool saved = true;
  for (int i = 0; i < kEach; ++i) {
    saved &= save_paired_host(dir.path(), {"", fmt::format("{}-{}", child, i), ""}).has_value();
  }
  if (child == 0) _exit(saved ? 0 : 1);

  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(saved && status == 0);
  EXPECT_EQ(must(load_paired_hosts(dir.path())).size(), 2 * kEach);
}

}  // namespace
}  // namespace dorvik::viewer
