#include "app/src/surface/frame_slot.h"
#include "app/src/workers/host_program.h"
#include "app/src/workers/session_routing.h"
#include "app/src/workers/session_thread.h"
#include "app/tests/support/sample_host.h"
#include "base/tests/support/support.h"
#include "viewer/src/hosts.h"

namespace dorvik::app {
namespace {

using test::failure_of;
using test::must;
using ::testing::StartsWith;

template <typename Kind>
Kind next_event(Receiver<AppEvent>& events) {
  return std::get<Kind>(must(events.receive_blocking(test::patiently())));
}

TEST(SessionRouter, SendsVideoPastTheMainLoopAndReportsItsSizeAndLossesWithTheNextEvent) {
  using namespace viewer::event;
  auto [packet_sender, packets] = make_channel<VideoPacket>();
  auto [proxy, events] = make_channel<AppEvent>();
  SessionRouter route(packet_sender, proxy, 7);

  const std::uint64_t before = now_unix_micros();
  route(VideoFrame{std::nullopt, {1, 2, 3}});
  route(VideoFrame{42, {4, 5}});
  route(FramesLost{3});
  route(FramesLost{1});
  EXPECT_FALSE(events.try_receive());
  route(DisplayChosen{});
  route(Rtt{1});
  route(VideoFrame{43, {6}});

  const auto received = next_event<event::BytesReceived>(events);
  EXPECT_EQ(std::tie(received.session, received.bytes), std::tuple(7U, 5U));
  EXPECT_EQ(next_event<event::Session>(events).event, viewer::SessionEvent(FramesLost{4}));
  EXPECT_EQ(next_event<event::Session>(events).event, viewer::SessionEvent(DisplayChosen{}));
  EXPECT_EQ(next_event<event::Session>(events).session, 7U);

  EXPECT_GE(must(packets.try_receive()).frame_time_us, before);
  const VideoPacket second = must(packets.try_receive());
  EXPECT_EQ(second.frame_time_us, 42U);
  EXPECT_EQ(second.bytes, (Bytes{4, 5}));
  EXPECT_NE(must(packets.try_receive()).display_choice, second.display_choice);
}

class SessionThread : public ::testing::Test {
 protected:
  Result<SessionHandle> start(const Destination& destination) {
    return start_session_thread(dir.path(), destination, 3, channel.first,
                                std::make_shared<FrameSlot>());
  }

  test::SampleHost office{1, "Office"};
  test::LogCapture log;
  test::TempDir dir;
  std::pair<EventProxy, Receiver<AppEvent>> channel = make_channel<AppEvent>();
};

TEST_F(SessionThread, SaysAtOnceWhyItCannotStart) {
  EXPECT_EQ(failure_of(start({office.key})), "This computer hasn’t paired with that one.");
  EXPECT_THAT(failure_of(start({.key = "3a7f", .pair_by_code = true})),
              StartsWith("not a computer’s NodeId: "));
  must(viewer::save_paired_host(dir.path(), {"Office", office.key, "edited"}));
  EXPECT_THAT(failure_of(start({office.key})), StartsWith("the host’s ticket is unreadable: "));
  must(viewer::save_paired_host(dir.path(), {"Office", office.key, office.ticket}));
  test::write_text(dir / "device-id.bin", "short");
  EXPECT_THAT(failure_of(start({office.key})), ::testing::EndsWith("5 bytes, expected 16"));
}

TEST_F(SessionThread, EndsWithoutAFailureWhenItIsLetGoWhileDialling) {
  office.address.direct = {must(parse_socket_address("127.0.0.1:9"))};
  const PendingInvite invite{office.key, office.name, ticket_text(office.address), office.token};
  auto finished = must(start({office.key, invite})).finished;

  finished.receive_blocking(test::patiently());
  EXPECT_TRUE(finished.finished());
  const auto ended = next_event<event::SessionEnded>(channel.second);
  EXPECT_EQ(ended.session, 3U);
  EXPECT_EQ(failure_of(ended.outcome), "no failure");
  EXPECT_TRUE(log.contains(fmt::format("dialing {} addrs=[127.0.0.1:9]", office.key)));
}

TEST(HostProgram, CountsAsStartedIfItSucceedsOrOutlivesTheWait) {
  EXPECT_EQ(must(start_sibling_and_wait("true", {}, test::kPatience)), true);
  EXPECT_EQ(must(start_sibling_and_wait("false", {}, test::kPatience)), false);
  EXPECT_EQ(must(start_sibling_and_wait("sleep", {"5"}, 0s)), true);

  // A name that is neither beside this test nor on the search path, wherever the test runs.
  const test::LogCapture log;
  const test::ScopedEnv path("PATH", "/nowhere");
  auto [proxy, events] = make_channel<AppEvent>();
  start_open_pairing_thread(proxy, 8, "dorvik-host-never-installed");
  const auto done = next_event<event::OpenPairingDone>(events);
  EXPECT_EQ(std::tie(done.id, done.ok), std::tuple(8U, false));
  EXPECT_TRUE(log.contains("starting dorvik-host-never-installed --open-pairing: No such file"));
}

}  // namespace
}  // namespace dorvik::app
