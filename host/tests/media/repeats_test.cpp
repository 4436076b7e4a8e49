// Repeats of lost fragments as a viewer of another platform sees them: one that gives up an
// incomplete frame as soon as a later one is whole, and ignores a fragment it has already.
#include <map>

#include "base/tests/support/support.h"
#include "host/src/video/sent_frames.h"
#include "proto/src/fragment.h"

namespace dorvik::host {
namespace {

constexpr Duration kRtt = 20ms;
constexpr std::size_t kDatagramSize = 60;
/// The transport declares a datagram lost once it has seen this many later ones arrive.
constexpr std::size_t kPacketThreshold = 3;

class EagerViewer {
 public:
  void take(ByteView datagram) {
    const auto fragment = proto::read_fragment(datagram);
    ASSERT_TRUE(fragment);
    const auto [id, index, count, chunk] = *fragment;
    if (last_ && id <= *last_) return;
    auto& slots = partials_[id];
    if (slots.empty()) slots.resize(count);
    if (slots.size() != count || slots[index]) return;
    slots[index] = to_bytes(chunk);
    if (!std::ranges::all_of(slots, [](const auto& slot) { return slot.has_value(); })) return;
    Bytes frame;
    for (const auto& slot : slots) append(frame, *slot);
    frames.push_back(std::move(frame));
    last_ = id;
    partials_.erase(partials_.begin(), partials_.upper_bound(id));
  }

  std::vector<Bytes> frames;

 private:
  std::optional<std::uint32_t> last_;
  std::map<std::uint32_t, std::vector<std::optional<Bytes>>> partials_;
};

TEST(Repeats, LetAViewerThatGivesUpAtOnceHaveEveryFrame) {
  SentFrames sent;
  EagerViewer viewer;
  std::vector<Bytes> frames;
  std::vector<transport::DatagramNumber> lost;
  transport::DatagramNumber next = 0;
  Instant now = Instant{} + 1h;

  // Every fifth datagram is lost, and repeats too. Some others arrive but seem lost.
  const auto send = [&](const Bytes& datagram, bool is_fragment = true) {
    const transport::DatagramNumber number = next++;
    const bool dropped = number % 5 == 2;
    if (dropped || number % 20 == 9) lost.push_back(number);
    if (!dropped && is_fragment) viewer.take(datagram);
    return number;
  };
  // What the acknowledgements have shown lost goes ahead of the next fragment.
  const auto repeat_what_was_lost = [&] {
    std::erase_if(lost, [&](transport::DatagramNumber number) {
      if (number + kPacketThreshold >= next) return false;
      const auto loss = sent.lost(number, now, kRtt);
      if (const auto* repeat = std::get_if<SentFrames::Resend>(&loss)) {
        sent.resent(repeat->fragment, send(sent.datagram(repeat->fragment)));
      }
      return true;
    });
  };

  for (std::uint32_t id = 0; id < 30; ++id) {
    Bytes frame(300 + 7 * id, static_cast<std::uint8_t>(id));
    sent.start(id % 10 == 0, now, kRtt);
    for (Bytes& datagram : test::must(proto::fragment_frame(frame, id, kDatagramSize))) {
      repeat_what_was_lost();
      sent.add(datagram, send(datagram), now);
      now += 100us;
    }
    frames.push_back(std::move(frame));
    now += 16ms;
  }
  // Whatever comes next shows the last losses.
  for (int round = 0; round < 8; ++round) {
    send({}, false);
    repeat_what_was_lost();
  }

  EXPECT_EQ(viewer.frames, frames);
}

}  // namespace
}  // namespace dorvik::host
