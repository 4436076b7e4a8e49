#include "host/src/shell/options.h"

#include "base/tests/support/support.h"

namespace dorvik::host {
namespace {

using Arguments = std::vector<std::string_view>;

SocketAddress address(std::string_view text) { return test::must(parse_socket_address(text)); }

TEST(HostOptions, KeepsEveryAdvertisedAddressAndTheLastOfTheRest) {
  const auto options = test::must(parse_host_options(
      Arguments{"--bind", "0.0.0.0:1", "--advertise", "[2001:db8::1]:2", "--open-pairing", "--bind",
                "127.0.0.1:3", "--advertise", "192.0.2.1:4", "--dump-h264", "--background"}));
  EXPECT_EQ(options.bind, address("127.0.0.1:3"));
  EXPECT_EQ(options.advertise, (std::vector{address("[2001:db8::1]:2"), address("192.0.2.1:4")}));
  EXPECT_EQ(options.dump_h264, "--background");
  EXPECT_TRUE(options.open_pairing);
  EXPECT_FALSE(options.background);
  EXPECT_FALSE(options.benchmark);
}

TEST(HostOptions, RefusesAllElse) {
  const Arguments refused[] = {
      {""},
      {"--help"},
      {"--Background"},
      {"--background", "yes"},
      {"--version", "--background"},
      {"--trust-invite"},
      {"--dump-h264"},
      {"--bind"},
      {"--bind=127.0.0.1:1"},
      {"--bind", "localhost:1"},
      {"--advertise", "192.0.2.1"},
      {"--address", "192.0.2.1:1"},
  };
  for (const auto& arguments : refused) {
    EXPECT_FALSE(parse_host_options(arguments)) << testing::PrintToString(arguments);
  }
}

}  // namespace
}  // namespace dorvik::host
