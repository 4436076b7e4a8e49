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

}  // namespace

Task<Result<bool>> FrameSender::send(ByteView frame) {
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

  unacknowledged_.clear();
  for (Bytes& fragment : *fragments) {
    if (link.datagram_send_space() < least_space()) {
      co_await link.wait_for_datagram_space(least_space());
    }
    const auto number = link.send_datagram(fragment);
    if (!number && number.error().kind == transport::kDatagramTooLarge) break;
    if (!number) co_return fail(number);
    unacknowledged_.push_back({std::move(fragment), *number});
  }
  co_return true;
}

Instant FrameSender::next_repair() const {
  const auto path = connection_.transport().selected_path();
  if (unacknowledged_.empty() || !path) return kNever;
  return Clock::now() + 2 * path->rtt + kRepairDelay;
}

void FrameSender::repair() {
  const transport::Connection& link = connection_.transport();
  std::erase_if(unacknowledged_,
                [&](const SentFragment& sent) { return link.datagram_arrived(sent.number); });
  // While fragments still wait to leave, the link is slow or down and copies would only pile up.
  if (link.datagram_send_space() < connection_.datagram_capacity()) return;

  for (SentFragment& sent : unacknowledged_) {
    if (link.datagram_send_space() < least_space()) return;
    sent.number = link.send_datagram(sent.datagram).value_or(sent.number);
  }
}

std::size_t FrameSender::least_space() const {
  const std::size_t capacity = connection_.datagram_capacity();
  return capacity - std::min(capacity, kSendBufferSlack);
}

}  // namespace dorvik::host
