#include "host/src/video/frame_sender.h"

#include <algorithm>
#include <utility>

#include "base/src/log.h"
#include "proto/src/fragment.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::video");

/// Fits the smallest packet that QUIC allows, so a change of path loses no fragment to its size.
constexpr std::size_t kLargestDatagram = 1100;
/// Beyond two round trips. Well above the 25 ms for which a peer may hold an acknowledgement back.
constexpr Duration kRepairDelay = 100ms;
constexpr Duration kLossReportInterval = 5s;
/// The transport tells of a silence's end; this only bounds a wait that it might not end.
constexpr Duration kSilenceRecheck = 25ms;

}  // namespace

Task<Result<bool>> FrameSender::send(ByteView frame, bool is_keyframe) {
  const transport::Connection& link = connection_.transport();
  if (const auto reason = link.ended()) co_return std::unexpected(*reason);
  const auto datagram_size = link.max_datagram_size();
  if (!datagram_size) co_return fail("datagrams are not supported by the peer");

  auto fragments = proto::fragment_frame(frame, connection_.next_message_id(),
                                         std::min(*datagram_size, kLargestDatagram));
  if (!fragments) {
    kLog.warn("skipping a video frame: {}", fragments.error());
    co_return false;
  }
  connection_.use_message_id();

  sent_.start(is_keyframe, Clock::now(), round_trip());
  for (Bytes& fragment : *fragments) {
    resend_lost();
    if (link.datagrams_waiting() >= kMostWaiting) {
      co_await link.wait_for_datagrams_below(kMostWaiting);
      resend_lost();
    }
    if (link.datagram_send_space() < fragment.size()) {
      co_await link.wait_for_datagram_space(fragment.size());
    }
    if (sent_.last_is_broken()) {
      kLog.debug("cutting a frame short: the viewer has lost one that it builds on");
      break;
    }
    const auto number = link.send_datagram(fragment);
    if (!number && number.error().kind == transport::kDatagramTooLarge) break;
    if (!number) co_return fail(number);
    sent_.add(std::move(fragment), *number, Clock::now());
  }
  schedule_round(Clock::now());
  co_return true;
}

void FrameSender::resend_lost() {
  const transport::Connection& link = connection_.transport();
  note_silence();
  while (const auto number = link.take_lost_datagram()) lost_.push_back(*number);

  const Instant now = Clock::now();
  const Duration rtt = round_trip();
  while (!lost_.empty() && link.datagrams_first_waiting() < kMostRepeatsWaiting) {
    const SentFrames::Loss loss = sent_.lost(lost_.front(), now, rtt);
    if (const auto* resend = std::get_if<SentFrames::Resend>(&loss)) {
      const auto number =
          link.send_datagram_first(sent_.datagram(resend->fragment), resend->worth_until);
      if (!number) break;
      sent_.resent(resend->fragment, *number);
      ++resent_;
    } else if (std::holds_alternative<SentFrames::TooLate>(loss)) {
      ++too_late_;
    }
    lost_.pop_front();
  }
  count_losses(now);
}

bool FrameSender::holds_back() const {
  const transport::Connection& link = connection_.transport();
  const auto since = link.unanswered_since();
  return since && !link.ended() && SentFrames::outlasts_use(*since, Clock::now(), round_trip());
}

Task<> FrameSender::wait_out_silence(const Wakeup& wakeup) {
  co_await wait(wakeup, Clock::now() + kSilenceRecheck);
}

void FrameSender::note_silence() {
  const auto silence = connection_.transport().last_ended_silence();
  if (!silence || silence->from == silence_noted_) return;
  silence_noted_ = silence->from;
  sent_.silence_ended(silence->from, silence->to, round_trip());
}

std::optional<PictureBreak> FrameSender::take_break() {
  const auto lost = sent_.take_break();
  if (!lost) return std::nullopt;
  const transport::Connection& link = connection_.transport();
  kLog.debug("the viewer has lost a frame for good", field("lost_waiting", lost_.size()),
             field("repeats_waiting", link.datagrams_first_waiting()));
  lost_.clear();
  link.drop_datagrams_first();
  repair_ = RepairRoundDue{};
  return lost;
}

Task<> FrameSender::rest(const Wakeup& wakeup) {
  repair();
  // Whatever waits for room gets it as datagrams leave, which only the room watch tells.
  const Instant due = repair_due();
  const bool waits_for_room = due <= Clock::now() || !lost_.empty();
  if (waits_for_room) watch_room_once(wakeup);
  co_await wait(wakeup, waits_for_room ? kNever : due);
  room_.withdraw();
}

Instant FrameSender::repair_due() const {
  const transport::Connection& link = connection_.transport();
  const bool whole = std::ranges::all_of(sent_.kept(), [&](const SentFrames::Fragment& fragment) {
    return link.datagram_arrived(fragment.number);
  });
  if (whole) return kNever;
  if (std::holds_alternative<RepairRoundUnderWay>(repair_)) return Instant{};
  return std::get<RepairRoundDue>(repair_).at;
}

void FrameSender::repair() {
  const transport::Connection& link = connection_.transport();
  const Instant now = Clock::now();
  if (repair_due() > now) return;
  // Another copy of a fragment whose copy still waits would only queue behind it; during a
  // silence, round after round, and all of them ahead of the frames that come once it ends.
  if (std::holds_alternative<RepairRoundDue>(repair_)) {
    if (link.datagrams_first_waiting() > 0) return;
    repair_ = RepairRoundUnderWay{};
  }
  auto& round = std::get<RepairRoundUnderWay>(repair_);
  for (const SentFrames::Fragment& fragment : sent_.kept()) {
    if (round.from && fragment.number >= *round.from) continue;
    if (link.datagram_arrived(fragment.number)) continue;
    if (link.datagrams_first_waiting() >= kMostRepeatsWaiting) return;
    const auto number = link.send_datagram_first(sent_.datagram(fragment.id));
    if (!number) return;
    if (!round.from) round.from = *number;
    sent_.resent(fragment.id, *number);
  }
  schedule_round(now);
}

void FrameSender::schedule_round(Instant now) {
  const auto path = connection_.transport().selected_path();
  repair_ = RepairRoundDue{path ? now + 2 * path->rtt + kRepairDelay : kNever};
}

void FrameSender::watch_room_once(const Wakeup& wakeup) const {
  room_.take();
  room_.on_next([wakeup] { wakeup.notify(); });
}

Duration FrameSender::round_trip() const {
  const auto path = connection_.transport().selected_path();
  return path ? path->rtt : Duration{};
}

void FrameSender::count_losses(Instant now) {
  if (now - counted_since_ < kLossReportInterval) return;
  counted_since_ = now;
  if (resent_ == 0 && too_late_ == 0) return;
  const transport::DatagramLosses losses = connection_.transport().datagram_losses();
  kLog.info("video fragments sent again", field("resent", std::exchange(resent_, 0)),
            field("too_late", std::exchange(too_late_, 0)), field("lost", losses.declared),
            field("spurious", losses.spurious));
}

}  // namespace dorvik::host
