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
/// No more than this waits in the transport, where it can no longer be dropped for a newer frame.
constexpr std::size_t kSendBufferSlack = 24'576;
/// Beyond two round trips. Well above the 25 ms for which a peer may hold an acknowledgement back.
constexpr Duration kRepairDelay = 100ms;
constexpr Duration kLossReportInterval = 5s;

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
    if (link.datagram_send_space() < least_space()) {
      co_await link.wait_for_datagram_space(least_space());
      resend_lost();
    }
    const auto number = link.send_datagram(fragment);
    if (!number && number.error().kind == transport::kDatagramTooLarge) break;
    if (!number) co_return fail(number);
    sent_.add(std::move(fragment), *number, Clock::now());
  }
  co_return true;
}

void FrameSender::resend_lost() {
  const transport::Connection& link = connection_.transport();
  while (const auto number = link.take_lost_datagram()) waiting_.push_back(*number);

  const Instant now = Clock::now();
  const Duration rtt = round_trip();
  while (!waiting_.empty()) {
    SentFrames::Fragment* fragment = sent_.lost(waiting_.front(), now, rtt);
    if (!fragment) {
      ++too_late_;
      waiting_.pop_front();
      continue;
    }
    if (link.datagram_send_space() < fragment->datagram.size()) break;
    const auto number = link.send_datagram_first(fragment->datagram);
    if (!number) break;
    fragment->number = *number;
    ++resent_;
    waiting_.pop_front();
  }
  count_losses(now);
}

Instant FrameSender::next_repair() const {
  const auto path = connection_.transport().selected_path();
  const bool whole = std::ranges::all_of(sent_.kept(), [&](const SentFrames::Fragment& sent) {
    return connection_.transport().datagram_arrived(sent.number);
  });
  if (whole || !path) return kNever;
  return Clock::now() + 2 * path->rtt + kRepairDelay;
}

void FrameSender::repair() {
  const transport::Connection& link = connection_.transport();
  // While fragments still wait to leave, the link is slow or down and copies would only pile up.
  if (link.datagram_send_space() < connection_.datagram_capacity()) return;

  for (SentFrames::Fragment& sent : sent_.kept()) {
    if (link.datagram_arrived(sent.number)) continue;
    if (link.datagram_send_space() < least_space()) return;
    sent.number = link.send_datagram(sent.datagram).value_or(sent.number);
  }
}

std::size_t FrameSender::least_space() const {
  const std::size_t capacity = connection_.datagram_capacity();
  return capacity - std::min(capacity, kSendBufferSlack);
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
