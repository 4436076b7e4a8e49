#include "base/src/log.h"

#include "base/tests/support/support.h"

namespace dorvik {
namespace {

TEST(LogFilter, TheLongestMatchingDirectiveWins) {
  using enum LogLevel;
  const struct {
    const char* filter;
    const char* target;
    LogLevel level;
    bool written;
  } cases[] = {
      {"warn,host=info", "host::net", Info, true},
      {"warn,host=info", "host::net", Debug, false},
      {"warn,host=info", "other", Info, false},
      {"warn,host=info", "other", Warn, true},
      {"host::net=off, host=DEBUG", "host::net", Error, false},
      {"host=debug", "other", Error, false},
      {"host", "host", Trace, true},
  };
  for (const auto& [filter, target, level, written] : cases) {
    EXPECT_EQ(test::must(LogFilter::parse(filter)).allows(target, level), written)
        << filter << " " << target;
  }
  for (const auto bad : {"", "a=b", "a=info=warn", "=info", "not a filter"}) {
    EXPECT_FALSE(LogFilter::parse(bad)) << bad;
  }
}

TEST(Logger, WritesStampLevelSpanTargetMessageAndFields) {
  const test::LogCapture log;
  Logger("host::net").within("viewer{id=3}").info("sent {}", 2, field("to", "Ana"), field("n", 1));
  EXPECT_THAT(log.text(),
              testing::MatchesRegex("[0-9-]{10}T[0-9:]{8}\\.[0-9]{6}Z  INFO viewer\\{id=3\\}: "
                                    "host::net: sent 2 to=Ana n=1\n"));
}

TEST(Logger, APeersTextCannotForgeALineOrDriveTheTerminal) {
  const test::LogCapture log;
  const std::string name = "é\n\r\x1B[2J\u009B\xFF";
  Logger("host").within(name).warn("{}", name, field("name", name));
  const std::string escaped = "é\\n\\u{d}\\u{1b}[2J\\u{9b}\uFFFD";
  EXPECT_THAT(log.text(),
              testing::EndsWith(fmt::format("WARN {0}: host: {0} name={0}\n", escaped)));
}

}  // namespace
}  // namespace dorvik
