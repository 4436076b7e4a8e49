// Video streams over real QUIC, with the test in the place of the capture thread.
#include "host/src/video/stream.h"

#include <map>
#include <numeric>
#include <set>

#include "base/tests/support/network.h"
#include "host/src/video/frame_sender.h"
#include "proto/src/codec.h"
#include "proto/src/fragment.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::host {
namespace {

using test::must;

transport::EndpointOptions host_options(std::optional<std::size_t> send_buffer) {
  transport::EndpointOptions options = test::acceptor_options();
  if (send_buffer) options.settings.datagram_send_buffer = *send_buffer;
  return options;
}

class Streaming : public testing::Test {
 protected:
  explicit Streaming(std::optional<std::size_t> send_buffer = std::nullopt)
      : host(loop.bind(host_options(send_buffer))) {}

  /// Stops the stream before it, and takes over the new one's job.
  void start(std::uint32_t display_id = 7) {
    auto [jobs, started] = make_channel<CaptureJob>();
    stream =
        start_video({.id = display_id}, connection, [jobs](CaptureJob& job) { jobs.send(job); });
    job = must(started.receive_blocking(test::patiently()));
  }

  /// The next frame with its message id. No fragment may be missing.
  std::pair<std::uint32_t, proto::VideoFrame> receive() {
    Bytes frame;
    for (std::uint16_t index = 0;;) {
      const Bytes datagram = must(loop.run(ends.dialler.receive_datagram(test::patiently())));
      EXPECT_LE(datagram.size(), 1100);
      const proto::Fragment fragment = must(proto::read_fragment(datagram));
      // A repeat, for an acknowledgement that was slow to come.
      if (fragment.message_id == last_received) continue;
      EXPECT_EQ(fragment.index, index);
      append(frame, fragment.chunk);
      if (++index < fragment.count) continue;
      last_received = fragment.message_id;
      const ByteView payload = ByteView(frame).subspan(proto::kFrameHeaderSize);
      return {fragment.message_id,
              std::get<proto::VideoFrame>(must(proto::decode_message(frame[0], payload)))};
    }
  }

  const test::LogCapture log;
  test::Loop loop;
  transport::Endpoint viewer = loop.bind(test::dialler_options());
  transport::Endpoint host;
  test::ConnectedPair ends = loop.connect(viewer, host);
  SharedConnection connection{loop.executor(), ends.acceptor};
  std::optional<VideoStream> stream;
  std::optional<CaptureJob> job;
  std::optional<std::uint32_t> last_received;
};

TEST_F(Streaming, FramesArriveWholeAndMessageIdsRunOnAcrossStreams) {
  Bytes picture(60'000);
  std::iota(picture.begin(), picture.end(), 0);
  start();
  job->queue_encoded_frame(picture, 1234, true);
  job->queue_encoded_frame({1}, 1235, false);
  EXPECT_EQ(receive(), std::pair(0U, proto::VideoFrame{{7, 1, 1234, true}, picture}));
  EXPECT_EQ(receive(), std::pair(1U, proto::VideoFrame{{7, 2, 1235, false}, {1}}));

  CaptureJob stopped = *job;
  start(8);
  EXPECT_TRUE(stopped.shared().stop);
  EXPECT_FALSE(job->shared().stop);
  EXPECT_TRUE(log.contains("stopped streaming display=7"));
  stopped.queue_encoded_frame({2}, 0, true);
  job->queue_encoded_frame({3}, 0, true);
  EXPECT_EQ(receive(), std::pair(2U, proto::VideoFrame{{8, 1, 0, true}, {3}}));
}

TEST_F(Streaming, LittleWaitsInTheTransportWhileAFrameGoesOut) {
  start();
  job->queue_encoded_frame(Bytes(2'000'000), 0, true);
  job->queue_encoded_frame({1}, 0, false);

  std::size_t most_waiting = 0;
  std::uint32_t newest = 0;
  ASSERT_TRUE(loop.run_until([&] {
    most_waiting = std::max(most_waiting, ends.acceptor.datagrams_waiting());
    while (const auto datagram = must(ends.dialler.try_receive_datagram())) {
      newest = must(proto::read_fragment(*datagram)).message_id;
    }
    return newest == 1;
  }));
  EXPECT_LE(most_waiting, 24'576 + 1100);
  EXPECT_EQ(job->shared().queue.take_drop_count(), 0);
  EXPECT_FALSE(job->shared().keyframe_request);
}

TEST_F(Streaming, AFrameTooLargeToSendIsReplacedByAKeyframe) {
  start();
  job->queue_encoded_frame(Bytes(5'000'000), 0, true);
  ASSERT_TRUE(loop.run_until([&] { return job->shared().keyframe_request.load(); }));
  EXPECT_TRUE(log.contains("skipping a video frame: "));

  job->queue_encoded_frame({1}, 0, false);
  job->queue_encoded_frame({2}, 0, true);
  EXPECT_EQ(receive(), std::pair(0U, proto::VideoFrame{{7, 3, 0, true}, {2}}));
}

TEST_F(Streaming, TheLastFrameIsRepairedUntilItIsWhole) {
  start();
  {
    const test::PacketFilter outage("meta l4proto udp");
    job->queue_encoded_frame({1}, 0, true);
    loop.run(sleep_for(300ms));
  }
  EXPECT_EQ(receive().first, 0U);

  const test::PacketFilter loss("meta l4proto udp meta length > 1000 numgen inc mod 10 == 0");
  job->queue_encoded_frame(Bytes(100'000), 0, true);
  std::set<std::uint16_t> arrived;
  while (true) {
    const Bytes datagram = must(loop.run(ends.dialler.receive_datagram(test::patiently())));
    const proto::Fragment fragment = must(proto::read_fragment(datagram));
    if (fragment.message_id == 1) arrived.insert(fragment.index);
    if (fragment.message_id == 1 && arrived.size() == fragment.count) break;
  }
  EXPECT_FALSE(job->shared().keyframe_request);
}

TEST_F(Streaming, AStillScreensLastFrameIsRepairedThroughAnOutageAndKeepsThePicture) {
  start();
  job->queue_encoded_frame({1}, 0, true);
  EXPECT_EQ(receive().first, 0U);
  std::uint32_t id = 1;
  for (const Duration outage_time : {300ms, 1000ms}) {
    std::size_t most_repeats_waiting = 0;
    {
      // Each round of repair gives the fragments new numbers, and the old copies are reported
      // lost later.
      const test::PacketFilter outage("meta l4proto udp");
      job->queue_encoded_frame(Bytes(8'000), 0, false);
      for (Duration slept{}; slept < outage_time; slept += 20ms) {
        loop.run(sleep_for(20ms));
        most_repeats_waiting =
            std::max(most_repeats_waiting, ends.acceptor.datagrams_first_waiting());
      }
    }
    std::set<std::uint16_t> arrived;
    while (true) {
      const Bytes datagram = must(loop.run(ends.dialler.receive_datagram(test::patiently())));
      const proto::Fragment fragment = must(proto::read_fragment(datagram));
      if (fragment.message_id < id) continue;
      EXPECT_EQ(fragment.message_id, id);
      arrived.insert(fragment.index);
      if (arrived.size() == fragment.count) break;
    }
    loop.run(sleep_for(500ms));
    EXPECT_LE(most_repeats_waiting, 8 * 1100) << "one copy of each fragment at most";
    EXPECT_FALSE(log.contains("the viewer has lost a frame for good"));
    EXPECT_FALSE(job->shared().keyframe_request);
    ++id;
  }
}

TEST_F(Streaming, FramesThatLoseFragmentsArriveWholeWhileOthersFollow) {
  start();
  const test::PacketFilter loss("meta l4proto udp meta length > 1000 numgen inc mod 10 == 0");
  job->queue_encoded_frame(Bytes(100'000), 0, true);
  for (int frame = 0; frame < 10; ++frame) job->queue_encoded_frame(Bytes(20'000), 0, false);
  // The acknowledgements of the frames after each one reveal its losses; the last frame's are
  // repaired once the screen is still.
  std::map<std::uint32_t, std::set<std::uint16_t>> arrived;
  std::size_t whole = 0;
  while (whole < 11) {
    const Bytes datagram = must(loop.run(ends.dialler.receive_datagram(test::patiently())));
    const proto::Fragment fragment = must(proto::read_fragment(datagram));
    auto& indices = arrived[fragment.message_id];
    if (indices.insert(fragment.index).second && indices.size() == fragment.count) ++whole;
  }
  EXPECT_EQ(arrived.size(), 11U);
}

/// Where the fragments that may wait do not fit.
class StreamingThroughATinyQueue : public Streaming {
 protected:
  StreamingThroughATinyQueue() : Streaming(8 << 10) {}
};

TEST_F(StreamingThroughATinyQueue, FramesWaitForRoom) {
  start();
  job->queue_encoded_frame(Bytes(100'000), 0, true);
  EXPECT_EQ(receive().first, 0U);
  EXPECT_FALSE(stream->end_notice().try_receive());
}

/// Where a few repeats could fill the queue of datagrams.
class StreamingThroughASmallQueue : public Streaming {
 protected:
  StreamingThroughASmallQueue() : Streaming(32 << 10) {}
};

TEST_F(StreamingThroughASmallQueue, RepeatsLeaveRoomForTheNextFragment) {
  start();
  job->queue_encoded_frame(Bytes(4'000'000), 0, true);
  // Until the window has grown, so that the outage takes many more datagrams than the queue
  // holds, however late a busy machine lets the first ones out.
  for (int fragment = 0; fragment < 100; ++fragment) {
    must(loop.run(ends.dialler.receive_datagram(test::patiently())));
  }
  {
    // The datagrams in flight are lost, and reported at once when the link is back.
    const test::PacketFilter outage("meta l4proto udp");
    loop.run(sleep_for(300ms));
  }
  job->queue_encoded_frame({1}, 0, true);
  const auto next_id = [&] {
    const Bytes datagram = must(loop.run(ends.dialler.receive_datagram(test::patiently())));
    return must(proto::read_fragment(datagram)).message_id;
  };
  while (next_id() != 1) {
  }
  EXPECT_FALSE(stream->end_notice().try_receive());
  EXPECT_GT(ends.acceptor.datagram_losses().declared, 20U);
}

TEST_F(Streaming, AfterADropoutAWholePictureArrivesAndTheStreamGoesOn) {
  start();
  // In the capture thread's place: a picture every 16 ms, a keyframe when one is asked for, and
  // no viewer to ask for one.
  std::vector<bool> queued;
  const auto capture = [&] {
    const bool keyframe = queued.empty() || job->shared().keyframe_request.exchange(false);
    job->queue_encoded_frame(Bytes(keyframe ? 60'000 : 8'000), 0, keyframe);
    queued.push_back(keyframe);
    loop.run(sleep_for(16ms));
  };
  std::map<std::uint32_t, std::map<std::uint16_t, Bytes>> partial;
  // The sequence numbers of the frames that arrive whole, and whether each is a keyframe.
  std::vector<std::pair<std::uint32_t, bool>> whole;
  const auto take_datagrams = [&] {
    while (const auto datagram = must(ends.dialler.try_receive_datagram())) {
      const proto::Fragment fragment = must(proto::read_fragment(*datagram));
      auto& chunks = partial[fragment.message_id];
      chunks.emplace(fragment.index, to_bytes(fragment.chunk));
      if (chunks.size() != fragment.count) continue;
      Bytes frame;
      for (const auto& [index, chunk] : chunks) append(frame, chunk);
      const ByteView payload = ByteView(frame).subspan(proto::kFrameHeaderSize);
      const auto message = must(proto::decode_message(frame[0], payload));
      const auto& header = std::get<proto::VideoFrame>(message).header;
      whole.emplace_back(header.sequence, header.is_keyframe);
    }
  };

  for (int frame = 0; frame < 10; ++frame) capture();
  {
    const test::PacketFilter dropout("meta l4proto udp");
    for (int frame = 0; frame < 20; ++frame) capture();
  }
  take_datagrams();
  const std::size_t before = whole.size();
  const auto after_dropout = [&] {
    return std::ranges::subrange(whole.begin() + before, whole.end());
  };
  const auto keyframe_after = [&] {
    return std::ranges::find_if(after_dropout(),
                                [&](const auto& frame) { return frame.second && frame.first > 1; });
  };
  for (int frame = 0; frame < 300; ++frame) {
    capture();
    take_datagrams();
    const auto keyframe = keyframe_after();
    if (keyframe != whole.end() && keyframe + 1 != whole.end()) break;
  }
  const auto keyframe = keyframe_after();
  ASSERT_TRUE(keyframe != whole.end()) << "no whole keyframe after the dropout";
  ASSERT_TRUE(keyframe + 1 != whole.end()) << "no frame after it";
  EXPECT_EQ(keyframe[1].first, keyframe[0].first + 1) << "the next picture follows";
  EXPECT_FALSE(stream->end_notice().try_receive());
}

// What leaves in a long dropout is lost, and would take the window from the keyframe that follows.
TEST_F(Streaming, HoldsBackInALongSilenceWhoseEndBreaksThePicture) {
  FrameSender sender(connection);
  const auto send = [&] { EXPECT_TRUE(must(loop.run(sender.send(Bytes(8'000), true)))); };
  send();
  EXPECT_FALSE(sender.holds_back());
  {
    const test::PacketFilter dropout("meta l4proto udp");
    send();
    EXPECT_TRUE(must(loop.run(sender.send(Bytes(8'000), false))));
    loop.run(sleep_for(50ms));
    EXPECT_FALSE(sender.holds_back()) << "a keyframe is of use for longer";
    loop.run(sleep_for(200ms));
    EXPECT_TRUE(sender.holds_back());
    EXPECT_FALSE(sender.take_break()) << "nothing is known before the peer is heard";
  }
  std::optional<PictureBreak> lost;
  for (const Instant deadline = test::patiently(); !lost && Clock::now() < deadline;) {
    loop.run(sleep_for(5ms));
    sender.resend_lost();
    lost = sender.take_break();
  }
  ASSERT_TRUE(lost) << "the keyframe sent in the silence is beyond repair";
  EXPECT_TRUE(lost->keyframe_lost);
  EXPECT_FALSE(sender.holds_back());
}

TEST_F(Streaming, DropsCutTheRateAndTheNextStreamStartsThere) {
  start();
  EXPECT_EQ(job->shared().target_bit_rate, 15'000'000);
  job->set_send_budget(15'000'000, /*changeable=*/true);
  ASSERT_TRUE(loop.run_until([&] {
    job->shared().queue.skip();
    return job->shared().target_bit_rate < 15'000'000;
  }));

  const std::uint32_t cut = job->shared().target_bit_rate;
  start();
  EXPECT_EQ(job->shared().target_bit_rate, cut);
}

TEST_F(Streaming, TheRateRestsUntilAnEncoderRunsThatCanFollowIt) {
  start();
  loop.run(sleep_for(800ms));
  job->set_send_budget(15'000'000, /*changeable=*/false);
  loop.run(sleep_for(800ms));
  EXPECT_EQ(job->shared().target_bit_rate, 15'000'000) << "a quiet path raises it every 500 ms";
}

TEST_F(Streaming, AFixedRateEncoderStillLetsTheKeyframeAnswerWindowFollowThePath) {
  start();
  job->set_send_budget(15'000'000, /*changeable=*/false);
  std::atomic<Duration>& window = job->shared().keyframe_answer_window;
  ASSERT_TRUE(loop.run_until([&] { return window.load() > Duration{}; }));
  // As if the first round trip had been a relay's.
  window = 1h;
  EXPECT_TRUE(loop.run_until([&] { return window.load() < 1s; }));
}

TEST_F(Streaming, ALostConnectionEndsTheStreamWithOneNotice) {
  start();
  job->queue_encoded_frame(Bytes(4'000'000), 0, true);
  must(loop.run(ends.dialler.receive_datagram(test::patiently())));
  ends.dialler.close(0);

  const auto notice = must(loop.run(dorvik::receive(stream->end_notice(), test::patiently())));
  EXPECT_THAT(notice.text, testing::StartsWith("The PC's video stopped: datagram: "));
  EXPECT_TRUE(notice.keep_display);
  EXPECT_TRUE(log.contains("video send failed: datagram: "));

  job->report_failure({"too late"});
  EXPECT_FALSE(stream->end_notice().try_receive());
}

}  // namespace
}  // namespace dorvik::host
