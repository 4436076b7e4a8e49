#include "app/src/surface/decode_thread.h"

#include "app/src/decode/decoder.h"
#include "app/src/surface/frame_slot.h"
#include "app/src/surface/packet_queue.h"
#include "base/src/log.h"
#include "base/src/thread.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::surface");

constexpr auto kPlaybackPeriod = std::chrono::nanoseconds(1s) / 60;

class DecodeLoop {
 public:
  DecodeLoop(Receiver<VideoPacket> packets, std::shared_ptr<FrameSlot> slot,
             WeakSender<viewer::SessionCommand> commands)
      : packets_(std::move(packets)),
        slot_(std::move(slot)),
        generation_(slot_->generation()),
        commands_(std::move(commands)) {}

  void operator()() {
    auto decoder = H264Decoder::open(kSoftwareDecoder);
    if (!decoder) return kLog.warn("no picture: {}", decoder.error());
    while (fill_queue()) {
      catch_up();
      const auto packet = queue_.take_oldest();
      if (packet && !decode(*decoder, *packet)) return;
    }
  }

 private:
  /// Waits only when there is nothing to decode. False when there never will be.
  bool fill_queue() {
    if (queue_.empty()) {
      auto packet = packets_.receive_blocking();
      if (!packet) return false;
      queue_.queue_packet(std::move(*packet));
    }
    while (auto packet = packets_.try_receive()) queue_.queue_packet(std::move(*packet));
    return true;
  }

  void catch_up() {
    const Instant now = Clock::now();
    const std::size_t queued = queue_.size();
    const auto trim = queue_.trim_queue(now);
    if (!trim) return;
    kLog.info("the decoder fell behind", field("queued", queued), field("trim", *trim));
    if (!trim->to_keyframe) commands_.send(viewer::command::RequestKeyframe{now});
  }

  /// False when the surface wants no more of our pictures.
  bool decode(H264Decoder& decoder, const VideoPacket& packet) {
    const Instant start = Clock::now();
    auto decoded = decoder.decode_access_unit(packet.bytes);
    kLog.debug("decoded", field("bytes", packet.bytes.size()),
               field("waited_us", to_micros(start - packet.sent_at)),
               field("decode_us", to_micros(Clock::now() - start)), field("queued", queue_.size()));
    if (!decoded) kLog.warn("decoding: {}", decoded.error());
    if (!decoded || !*decoded) return true;
    return slot_->put_picture(generation_, {.picture = std::move(**decoded),
                                            .frame_time_us = packet.frame_time_us,
                                            .display_choice = packet.display_choice,
                                            .handed_over_us = now_unix_micros(),
                                            .dropped = queue_.take_dropped()});
  }

  Receiver<VideoPacket> packets_;
  std::shared_ptr<FrameSlot> slot_;
  std::uint64_t generation_;
  WeakSender<viewer::SessionCommand> commands_;
  PacketQueue queue_;
};

}  // namespace

Sender<VideoPacket> start_decode_thread(std::shared_ptr<FrameSlot> slot) {
  return start_session_decode_thread(std::move(slot), {});
}

Sender<VideoPacket> start_session_decode_thread(std::shared_ptr<FrameSlot> slot,
                                                WeakSender<viewer::SessionCommand> commands) {
  auto [sender, receiver] = make_channel<VideoPacket>();
  const auto started = start_detached_thread(
      "decode", DecodeLoop(std::move(receiver), std::move(slot), std::move(commands)));
  if (!started) kLog.fatal("starting the decode thread: {}", started.error());
  return sender;
}

void play_fixture(const Sender<VideoPacket>& packets, const PlaybackControls& controls,
                  std::span<const Bytes> units) {
  if (units.empty()) return;
  Instant deadline = Clock::now();
  for (std::size_t next = 0;; next = (next + 1) % units.size()) {
    packets.send({.bytes = units[next],
                  .frame_time_us = now_unix_micros(),
                  .sent_at = Clock::now(),
                  .display_choice = controls.display_choice});
    if (!controls.keep_running) return;
    deadline += kPlaybackPeriod;
    std::this_thread::sleep_until(deadline);
  }
}

}  // namespace dorvik::app
