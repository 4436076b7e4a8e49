// Sessions over QUIC with a host that does what our own never would.

#include "proto/src/fragment.h"
#include "proto/src/parser.h"
#include "transport/tests/support/endpoints.h"
#include "viewer/tests/support/running_viewer.h"

namespace dorvik::viewer {
namespace {

using test::must;
using test::RunningViewer;

const proto::Hello kHello{.name = "Study", .protocol_version = 14};
const proto::DisplayList kDisplays{{{.id = 1}}};

Bytes frames_of(const std::vector<proto::Message>& messages) {
  Bytes frames;
  for (const proto::Message& message : messages) append(frames, must(encode_message(message)));
  return frames;
}

/// The host only runs, and so only answers, while the test waits in its loop.
struct BadHost : testing::Test {
  test::LogCapture log;
  test::Loop loop;
  const transport::Endpoint endpoint =
      loop.bind({.secret_key = transport::SecretKey({1}),
                 .alpn = std::string(proto::kAlpn),
                 .bind_address = test::socket_address("127.0.0.1:0")});
  std::optional<transport::Connection> connection;
  std::optional<transport::Stream> stream;

  void accept() {
    connection = must(loop.run(test::accept_one(endpoint)));
    stream = must(loop.run(connection->accept_stream(test::patiently())));
  }

  void write(const Bytes& bytes) { must(loop.run(stream->write_all(bytes, test::patiently()))); }

  /// Returns once the viewer has chosen its display.
  void let_in() {
    accept();
    write(frames_of({kHello, kDisplays}));
    read_up_to<proto::RequestKeyframe>();
  }

  /// The kinds of what the viewer sends, until one of this kind has come.
  template <typename Last>
  std::vector<proto::MessageKind> read_up_to() {
    proto::FrameParser parser;
    std::vector<proto::MessageKind> kinds;
    while (std::ranges::count(kinds, Last::kKind) == 0) {
      const auto chunk = must(loop.run(stream->read(4096, test::patiently())));
      for (const auto& message : must(parse_frames(parser, chunk.bytes))) {
        kinds.push_back(kind_of(message));
      }
    }
    return kinds;
  }

  std::string outcome_of(RunningViewer& viewer) {
    loop.run_until([&] { return viewer.has_ended(); });
    return viewer.outcome();
  }
};

TEST_F(BadHost, WithAnotherKeyHearsNothing) {
  // Alone, or beside an address where nothing answers until the viewer gives up.
  for (const bool beside_silence : {false, true}) {
    transport::NodeAddress address = endpoint.address();
    address.id = transport::SecretKey({2}).node_id();
    if (beside_silence) address.direct.insert(test::socket_address("127.0.0.1:1"));
    RunningViewer viewer(address, road::Invite{"token"});
    if (const auto accepted = loop.run(test::accept_one(endpoint))) {
      EXPECT_FALSE(loop.run(accepted->accept_stream(test::patiently())));
      EXPECT_EQ(accepted->peer_close_code(), 0);
    }
    EXPECT_EQ(outcome_of(viewer), "That isn't the computer this PC paired with.") << beside_silence;
  }
}

TEST_F(BadHost, WithAnotherKeyAtOneAddressLeavesTheTrueHostReachableAtAnother) {
  const auto stranger = loop.bind({.secret_key = transport::SecretKey({2}),
                                   .alpn = std::string(proto::kAlpn),
                                   .bind_address = test::socket_address("127.0.0.1:0")});
  transport::NodeAddress address = endpoint.address();
  address.direct.merge(stranger.address().direct);
  RunningViewer viewer(address);
  const auto wrong = must(loop.run(test::accept_one(stranger)));
  EXPECT_FALSE(loop.run(wrong.accept_stream(test::patiently())));
  let_in();
  viewer.close();
  EXPECT_EQ(viewer.outcome(), "no failure");
}

TEST_F(BadHost, IsFullAndSaysSoThoughNothingAnswersAtItsOtherAddress) {
  transport::NodeAddress address = endpoint.address();
  address.direct.insert(test::socket_address("127.0.0.1:1"));
  RunningViewer viewer(address);
  // Its reservations are full: the attempt that comes back after the Retry goes unanswered, and
  // so is refused.
  while (true) {
    transport::Incoming attempt = must(loop.run(endpoint.accept()));
    if (!attempt.retry()) break;
  }
  EXPECT_EQ(outcome_of(viewer), "Can't reach that computer: the peer refused the connection");
}

TEST_F(BadHost, EndsTheSessionWithoutAnyEventOfTheSameRead) {
  Bytes unknown_kind = frames_of({kHello});
  append(unknown_kind, Bytes{0xEE, 0, 0, 0, 0});
  const std::pair<Bytes, std::string_view> cases[] = {
      {frames_of({proto::Notice{"before"}, proto::Hello{.protocol_version = 13}, kHello}),
       "Update Tessary on that computer: it speaks protocol 13 and this viewer needs 14."},
      {unknown_kind, "That computer sent something unreadable: unknown message type 0xEE"},
      {{0x0A, 1, 0, 0, 1},
       "That computer sent something unreadable: payload of 16777217 bytes is too large"},
  };
  for (const auto& [bytes, outcome] : cases) {
    RunningViewer viewer(endpoint.address());
    accept();
    write(bytes);
    EXPECT_EQ(outcome_of(viewer), outcome);
    EXPECT_FALSE(viewer.next_event());
    EXPECT_TRUE(loop.run_until([this] { return connection->peer_close_code() == 0; }));
  }
}

TEST_F(BadHost, IsHeardOutBeforeItsCloseCounts) {
  RunningViewer viewer(endpoint.address());
  let_in();
  write(frames_of({proto::Wallpaper{.data = Bytes(300'000)}, proto::ControlTakenOver{"Tablet"}}));
  connection->close(0);
  EXPECT_EQ(outcome_of(viewer), "Tablet took over that computer.");
}

TEST_F(BadHost, FinishesItsStream) {
  RunningViewer viewer(endpoint.address());
  let_in();
  write(frames_of({proto::Notice{"goodbye"}}));
  stream->finish();
  EXPECT_EQ(outcome_of(viewer), "That computer ended the session.");
  EXPECT_EQ(viewer.await<event::Notice>().text, "goodbye");
  EXPECT_TRUE(log.contains("connection ended: stream finished"));
}

TEST_F(BadHost, SendsRubbishAndHalfAFrameAndIsAskedForAKeyframe) {
  RunningViewer viewer(endpoint.address());
  let_in();
  const proto::VideoFrame keyframe{{.display_id = 1, .is_keyframe = true}, Bytes(5000, 9)};
  const auto fragments = [&](std::uint32_t id) {
    return must(proto::fragment_frame(frames_of({keyframe}), id, 1100));
  };
  for (const Bytes& rubbish : {Bytes{0}, Bytes(9, 0), Bytes(1100, 0xFF)}) {
    must(connection->send_datagram(rubbish));
  }
  for (const Bytes& datagram : fragments(0)) must(connection->send_datagram(datagram));
  must(connection->send_datagram(fragments(1)[0]));

  read_up_to<proto::RequestKeyframe>();
  EXPECT_EQ(viewer.await<event::VideoFrame>().data, keyframe.data);
}

TEST_F(BadHost, GetsNoInputFromBeforeTheConnectionAndNoneThatCannotBeEncoded) {
  using enum proto::MessageKind;
  RunningViewer viewer(endpoint.address(), road::Invite{"token"});
  viewer.send(command::Send{proto::Text{"too early"}});
  accept();
  write(frames_of({kHello, kDisplays}));
  auto kinds = read_up_to<proto::RequestKeyframe>();
  std::erase(kinds, Ping);
  EXPECT_THAT(kinds, testing::ElementsAre(Hello, Pair, SelectDisplay, RequestKeyframe));

  viewer.send(command::Send{proto::Wallpaper{.data = Bytes(proto::kLargestPayload)}});
  EXPECT_THAT(outcome_of(viewer), testing::EndsWith("bytes is too large"));
}

TEST_F(BadHost, NeverAnswers) {
  RunningViewer patient(endpoint.address());
  RunningViewer impatient(endpoint.address());
  impatient.close();
  EXPECT_EQ(impatient.outcome(), "no failure");
  EXPECT_EQ(patient.outcome(), "Can't reach that computer: no answer");
}

TEST_F(BadHost, IsNotDialledForACodeOutsideTheLocalNetwork) {
  test::shell("ip address add 100.64.0.1/32 dev lo");
  const auto remote = loop.bind({.secret_key = transport::SecretKey({1}),
                                 .alpn = std::string(proto::kAlpn),
                                 .bind_address = test::socket_address("100.64.0.1:0")});
  RunningViewer viewer(remote.address(), road::Code{});
  EXPECT_THAT(outcome_of(viewer), testing::StartsWith("Can't reach that computer: "));
  EXPECT_FALSE(remote.try_accept());
}

TEST_F(BadHost, Vanishes) {
  RunningViewer viewer(endpoint.address());
  let_in();
  EXPECT_EQ(viewer.outcome(), "That computer stopped answering.");
}

TEST_F(BadHost, StopsReading) {
  RunningViewer viewer(endpoint.address());
  let_in();
  viewer.send(command::Send{proto::Wallpaper{.data = Bytes(15 << 20)}});
  EXPECT_EQ(outcome_of(viewer), "That computer stopped answering.");
}

}  // namespace
}  // namespace dorvik::viewer
