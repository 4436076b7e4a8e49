#include "host/src/network_startup.h"

#include "base/src/runtime.h"
#include "base/tests/support/support.h"
#include "host/src/this_computer.h"

namespace dorvik::host {
namespace {

using test::must;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(ThisComputer, HasANameWhateverTheFileHolds) {
  const test::TempDir dir;
  EXPECT_EQ(read_host_name(dir / "missing"), "Linux PC");
  for (const auto& [text, name] :
       {std::pair("  study \n", "study"), {" \n", "Linux PC"}, {"caf\xE9", "Linux PC"}}) {
    test::write_text(dir / "hostname", text);
    EXPECT_EQ(read_host_name(dir / "hostname"), name);
  }
}

TEST(ThisComputer, ReadsWhatItCanOfTheVersion) {
  const std::pair<const char*, std::array<int, 3>> cases[] = {
      {"NAME=x\r\nVERSION_ID=\"22.04\"\r\nVERSION_ID=9\n", {22, 4, 0}},
      {"VERSION_ID=1.2.3.4", {1, 2, 3}},
      {"VERSION_ID=65536.+7.-1", {0, 7, 0}},
      {"VERSION_ID='12'", {0, 0, 0}},
      {"VERSION_ID=\"", {0, 0, 0}},
      {" VERSION_ID=12", {0, 0, 0}},
  };
  const test::TempDir dir;
  for (const auto& [text, version] : cases) {
    test::write_text(dir / "os-release", text);
    const proto::HostInfo info = read_os_version(dir / "os-release");
    EXPECT_EQ((std::array<int, 3>{info.os_major, info.os_minor, info.os_patch}), version) << text;
  }
}

TEST(ThisComputer, TakesOnlyAnEncodersExactName) {
  using enum EncoderKind;
  const struct {
    std::optional<std::string> value;
    std::vector<EncoderKind> encoders;
    bool warns;
  } cases[] = {{std::nullopt, {Nvenc, Vaapi, X264}, false},
               {"vaapi", {Vaapi}, false},
               {"libx264", {X264}, false},
               {"NVENC", {Nvenc, Vaapi, X264}, true},
               {"", {Nvenc, Vaapi, X264}, true}};
  for (const auto& [value, encoders, warns] : cases) {
    const test::LogCapture log;
    const test::ScopedEnv env("DORVIK_ENCODER", value);
    EXPECT_EQ(encoder_from_env(), encoders);
    EXPECT_EQ(log.contains("ignoring it"), warns);
  }
}

class NetworkStartupTest : public testing::Test {
 protected:
  Result<NetworkParts> start(std::string_view bind, bool has_window = true) {
    return runtime_.block_on(run_network({.advertise = {forwarded_},
                                          .bind = must(parse_socket_address(bind)),
                                          .window = make_channel<WindowEvent>().first,
                                          .has_window = has_window}));
  }

  const test::LogCapture log_;
  const test::TempDir home_;
  const test::ScopedEnv data_home_{"XDG_DATA_HOME", home_.path().string()};
  const SocketAddress forwarded_ = must(parse_socket_address("203.0.113.9:4000"));
  Runtime runtime_ = must(Runtime::create());
};

TEST_F(NetworkStartupTest, ComesBackAsTheSameHostWithItsDevices) {
  const NetworkParts first = must(start("127.0.0.1:4001"));
  auto [reply, saved] = make_oneshot<Result<>>();
  first.hub->add_approved_device({{1}}, "Tablet", std::move(reply));
  ASSERT_TRUE(saved.receive_blocking().value_or(fail("unanswered")));
  const InviteInfo invite = must(first.hub->open_pairing_invite());
  EXPECT_THAT(must(transport::parse_ticket(invite.ticket)).direct,
              ElementsAre(must(parse_socket_address("127.0.0.1:4001")), forwarded_));
  EXPECT_THAT(log_.text(), HasSubstr("approved=0 ticket=" + invite.ticket));
  EXPECT_THAT(log_.text(), HasSubstr("advertising _dorvik._udp.local. port=4001"));
  EXPECT_FALSE(log_.contains(hex_text(must(read_file(home_ / "dorvik/secret-key.bin")))));

  const NetworkParts second = must(start("127.0.0.1:4002"));
  EXPECT_EQ(second.hub->profile().node_id, first.hub->profile().node_id);
  EXPECT_EQ(second.hub->profile().device_id, invite.device_id);
  EXPECT_TRUE(second.endpoint.limits->is_approved({{1}}));
}

TEST_F(NetworkStartupTest, TakesRequestsOnlyWithAWindowAndWithoutTheSwitch) {
  const auto takes_requests = [this](bool has_window) {
    return must(start("127.0.0.1:0", has_window)).hub->profile().pairing_requests_enabled;
  };
  EXPECT_TRUE(takes_requests(true));
  EXPECT_FALSE(takes_requests(false));
  test::write_text(home_ / "dorvik/pair-requests.off", "");
  EXPECT_FALSE(takes_requests(true));
}

TEST_F(NetworkStartupTest, RunsUnadvertisedWithoutIPv4) {
  EXPECT_FALSE(must(start("[::1]:0")).advertisement);
  EXPECT_TRUE(log_.contains("no IPv4 socket to advertise"));
}

TEST_F(NetworkStartupTest, FailsWithoutItsAddressOrItsIdentity) {
  EXPECT_FALSE(start("192.0.2.1:4001"));
  test::write_text(home_ / "dorvik/device-id.bin", "short");
  EXPECT_THAT(test::failure_of(start("127.0.0.1:0")), HasSubstr("5 bytes, expected 16"));
  EXPECT_FALSE(log_.contains("listening"));
}

}  // namespace
}  // namespace dorvik::host
