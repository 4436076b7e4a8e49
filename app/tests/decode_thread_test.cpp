#include "app/src/surface/decode_thread.h"

#include <thread>

#include "app/src/surface/frame_slot.h"
#include "app/src/surface/packet_queue.h"
#include "app/tests/support/video.h"
#include "base/tests/support/support.h"

namespace dorvik::app {
namespace {

using test::must;

/// Queues a keyframe for each K and another frame for each P.
void queue_all(PacketQueue& queue, std::string_view kinds) {
  for (const char kind : kinds) {
    queue.queue_packet({.bytes = {0, 0, 1, std::uint8_t(kind == 'K' ? 0x65 : 0x41)}});
  }
}

std::string take_all(PacketQueue& queue) {
  std::string kinds;
  while (const auto packet = queue.take_oldest()) kinds += packet->bytes[3] == 0x65 ? 'K' : 'P';
  return kinds;
}

TEST(PacketQueue, SkipsToTheNewestKeyframeOnceItIsLate) {
  const struct {
    std::string_view queued;
    Duration age;
    std::string_view trim;
    /// After PKP has been queued as well.
    std::string_view left;
    std::uint64_t dropped;
  } cases[] = {
      {"", 1s, "", "PKP", 0},
      {"PPK", 150ms, "", "PPKPKP", 0},
      {"PPKPKP", 150ms + 1ns, "ToKeyframe(4)", "KPPKP", 4},
      {"KPP", 1s, "", "KPPPKP", 0},
      {"PP", 1s, "All", "KP", 3},
  };
  for (const auto& [queued, age, trim, left, dropped] : cases) {
    SCOPED_TRACE(queued);
    PacketQueue queue;
    queue_all(queue, queued);
    const auto trimmed = queue.trim_queue(Instant{} + age);
    EXPECT_EQ(trimmed ? to_text(*trimmed) : "", trim);
    queue_all(queue, "PKP");
    EXPECT_EQ(take_all(queue), left);
    EXPECT_EQ(queue.take_dropped(), dropped);
    EXPECT_EQ(queue.take_dropped(), 0);
  }
}

struct DecodeThread : testing::Test {
  test::LogCapture log;
  const std::vector<Bytes> units = test::test_video({64, 48}, 3);
  const std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();

  /// One that never gets late, however slow the machine.
  static VideoPacket fresh(const Bytes& unit, std::uint64_t frame_time = 0) {
    return {.bytes = unit, .frame_time_us = frame_time, .sent_at = Clock::now() + 1h};
  }

  bool thread_ends() {
    return test::eventually([this] { return slot.use_count() == 1; });
  }
};

TEST_F(DecodeThread, DecodesWhatIsQueuedBeforeItEndsAndLeavesTheNewestPicture) {
  {
    const auto packets = start_decode_thread(slot);
    packets.send(fresh(units[0], 10));
    packets.send(fresh({1, 2, 3}, 20));
    packets.send(fresh(units[1], 30));
    packets.send(fresh(units[2], 40));
  }
  ASSERT_TRUE(thread_ends());
  const DecodedPicture newest = must(slot->take_picture());
  EXPECT_EQ(newest.frame_time_us, 40);
  EXPECT_EQ(newest.dropped, 2);
  EXPECT_FALSE(slot->take_picture());
  EXPECT_TRUE(log.contains("decoding: not an Annex B access unit"));
}

TEST_F(DecodeThread, AsksTheSessionForAKeyframeWhenItHasDroppedEverything) {
  auto [session, commands] = make_channel<viewer::SessionCommand>();
  const auto packets = start_session_decode_thread(slot, WeakSender(session));
  const Instant start = Clock::now();
  packets.send({.bytes = units[1], .sent_at = start - 1s});
  const auto request = must(commands.receive_blocking(test::patiently()));
  EXPECT_GE(std::get<viewer::command::RequestKeyframe>(request).needed_at, start);
  EXPECT_TRUE(log.contains("the decoder fell behind queued=1 trim=All"));

  packets.send(fresh(units[2]));
  packets.send(fresh(units[0]));
  ASSERT_TRUE(slot->wakeup().block_until(test::patiently()));
  EXPECT_EQ(must(slot->take_picture()).dropped, 2);
  EXPECT_FALSE(commands.try_receive());
}

TEST_F(DecodeThread, EndsWithoutLeavingAPictureOnceTheSlotIsCleared) {
  const auto packets = start_decode_thread(slot);
  packets.send(fresh(units[0]));
  ASSERT_TRUE(slot->wakeup().block_until(test::patiently()));
  slot->clear();
  packets.send(fresh(units[1]));
  EXPECT_TRUE(thread_ends());
  EXPECT_FALSE(slot->take_picture());
}

TEST(Playback, GoesRoundNoFasterThanSixtyASecondUntilItIsStopped) {
  auto [sender, packets] = make_channel<VideoPacket>();
  PlaybackControls controls;
  play_fixture(sender, controls, {});

  const std::vector<Bytes> units = {{1}, {2}, {3}};
  const Instant start = Clock::now();
  const std::jthread feeder([&] { play_fixture(sender, controls, units); });
  for (int i = 0; i < 5; ++i) {
    const VideoPacket packet = packets.receive_blocking(test::patiently()).value_or(VideoPacket{});
    EXPECT_EQ(packet.bytes, units[i % 3]);
    EXPECT_GE(packet.sent_at, start + i * 16'666us);
  }
  controls.keep_running = false;
}

}  // namespace
}  // namespace dorvik::app
