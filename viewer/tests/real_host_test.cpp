// Sessions with the host's own code, over QUIC.

#include "base/tests/support/network.h"
#include "base/tests/support/xvfb.h"
#include "host/src/capture_linux/capture_loop.h"
#include "host/src/lan.h"
#include "host/src/x11/display_list.h"
#include "host/tests/support/decoder.h"
#include "host/tests/support/test_host.h"
#include "viewer/src/lan.h"
#include "viewer/src/link.h"
#include "viewer/tests/support/running_viewer.h"

namespace dorvik::viewer {
namespace {

using host::PairingDecision;
using test::must;
using test::RunningViewer;
using test::TestHost;
using testing::ElementsAre;

const transport::NodeId& kViewer = RunningViewer::kKey.node_id();
constexpr std::string_view kNotLetIn =
    "That computer closed the connection without letting this PC in. Pair again with a new link, "
    "or update Tessary on it.";

struct RealHost : testing::Test {
  test::LogCapture log;
};

TEST_F(RealHost, StreamsAScreenThatDecodesAndTakesInput) {
  // The woven background makes a keyframe of many fragments.
  const test::Xvfb screen("640x480x24", {"-retro"});
  TestHost host({.displays = host::list_displays(),
                 .capture_runner = host::capture_runner({{host::EncoderKind::X264}})});
  host.approve(kViewer);
  RunningViewer viewer(host.address());
  EXPECT_EQ(viewer.await<event::Connected>().host_name, "Study PC");

  const Bytes keyframe = viewer.await<event::VideoFrame>().data;
  EXPECT_GT(keyframe.size(), 3000);
  test::Decoder decoder;
  const AVFrame& picture = decoder.decode(keyframe);
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);

  // What is sent just before the session is let go still arrives.
  const proto::Key key{.code = 4, .is_down = true};
  viewer.send(command::Send{key});
  viewer.close();
  EXPECT_EQ(viewer.outcome(), "no failure");
  host::InputItem input;
  do input = host.next_input();
  while (!std::holds_alternative<host::Input>(input));
  EXPECT_EQ(input, host::InputItem(host::Input{key, true}));
  EXPECT_EQ(host.next_input(), host::InputItem(host::ReleaseAll{}));
}

TEST_F(RealHost, ChangesDisplayAndKeepsPinging) {
  TestHost host;
  host.approve(kViewer);
  RunningViewer viewer(host.address());
  EXPECT_EQ(viewer.await<event::DisplayChosen>().id, 1);
  viewer.send(command::SelectDisplay{2});
  EXPECT_EQ(viewer.await<event::DisplayChosen>().id, 2);
  for (int pings = 0; pings < 3; ++pings) viewer.await<event::Rtt>();
  EXPECT_TRUE(viewer.await<event::VideoFrame>().local_time_micros);
}

TEST_F(RealHost, PairsByLinkAndLetsUsBackInByItsTicket) {
  TestHost host;
  const InviteLink link = must(parse_invite_link(host.invite_link()));
  RunningViewer pairing(must(transport::parse_ticket(link.ticket)), road::Invite{link.token});
  host::PairingPrompt prompt = host.next_prompt();
  EXPECT_EQ(prompt.name, "Laptop");
  prompt.reply.send(PairingDecision::Allow);
  const auto paired = pairing.await<event::Paired>();
  EXPECT_EQ(paired.name, "Study PC");
  pairing.await<event::VideoFrame>();
  pairing.close();
  EXPECT_EQ(pairing.outcome(), "no failure");

  EXPECT_THAT(host.saved_devices(), ElementsAre(to_text(kViewer)));
  RunningViewer(must(transport::parse_ticket(paired.ticket))).await<event::VideoFrame>();
}

TEST_F(RealHost, PairsByCodeOnlyOnceBothSidesHaveConfirmed) {
  TestHost host;
  RunningViewer viewer(host.address(), road::Code{});
  host::PairingPrompt prompt = host.next_prompt();
  EXPECT_EQ(viewer.await<event::PairCode>().code, prompt.code);

  prompt.reply.send(PairingDecision::Allow);
  ASSERT_TRUE(test::eventually([&] { return !host.saved_devices().empty(); }));
  viewer.send(command::Send{proto::Text{"too early"}});
  EXPECT_FALSE(viewer.next_event(Clock::now() + 300ms));

  viewer.send(command::ConfirmPairCode{});
  EXPECT_EQ(viewer.await<event::Paired>().ticket, host.ticket());
  viewer.await<event::VideoFrame>();
  EXPECT_THAT(host.take_input(), testing::Each(host::InputItem(host::ReleaseAll{})));
}

TEST_F(RealHost, IsFoundAgainOnTheNetworkAfterARestart) {
  const test::OtherComputer other("lan", "10.0.0.1/24", "10.0.0.9/24");
  const auto host = other.run([] {
    return std::make_unique<TestHost>(
        test::TestHostOptions{.bind_address = parse_socket_address("10.0.0.9:0")});
  });
  host->approve(kViewer);
  transport::NodeAddress known = host->address();
  host->restart();
  const SocketAddress moved = *host->address().direct.begin();
  const auto advertisement = other.run([&] {
    return must(host::start_mdns_advertiser("Study PC", moved.port, to_text(known.id), {}, true));
  });

  const std::vector<SocketAddress> found = find_lan_host(to_text(known.id), test::kPatience);
  EXPECT_THAT(found, ElementsAre(moved));
  known.direct.insert(found.begin(), found.end());
  RunningViewer(known).await<event::VideoFrame>();
}

TEST_F(RealHost, TurnsAwayAWrongTokenAndWhomItsUserDenies) {
  TestHost host;
  const InviteLink link = must(parse_invite_link(host.invite_link()));
  EXPECT_EQ(RunningViewer(host.address(), road::Invite{std::string(32, '0')}).outcome(), kNotLetIn);

  RunningViewer denied(host.address(), road::Invite{link.token}, transport::SecretKey({2}));
  host.next_prompt().reply.send(PairingDecision::Deny);
  EXPECT_EQ(denied.outcome(), kNotLetIn);
}

TEST_F(RealHost, TurnsAwayAViewerThatItHasForgotten) {
  TestHost host;
  EXPECT_EQ(RunningViewer(host.address()).outcome(), kNotLetIn);
}

TEST_F(RealHost, SaysWhoTookOverAndEndsTheSessionWhenItQuits) {
  TestHost host;
  const transport::SecretKey other_key({2});
  host.approve(kViewer);
  host.approve(other_key.node_id());
  RunningViewer first(host.address());
  first.await<event::VideoFrame>();
  RunningViewer second(host.address(), {}, other_key);
  EXPECT_EQ(first.outcome(), "Laptop took over that computer.");

  second.await<event::VideoFrame>();
  host.stop();
  EXPECT_EQ(second.outcome(), "That computer ended the session.");
}

}  // namespace
}  // namespace dorvik::viewer
