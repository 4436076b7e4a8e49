#include "host/src/net/peer_connection.h"

#include <utility>

#include "proto/src/parser.h"

namespace dorvik::host {
namespace {

/// Ample for a greeting and the pairing messages.
constexpr std::size_t kStrangerFrameLimit = 4096;
/// With this many messages untaken the reader stops, and flow control holds the peer back.
constexpr std::size_t kIncomingCapacity = 64;
constexpr std::size_t kReadSize = 65'536;

Task<> admission_watchdog(transport::Connection connection, Instant deadline) {
  co_await sleep_until(deadline);
  connection.close(kCutOff);
}

Task<> read_peer_stream(transport::Connection connection, transport::Stream stream,
                        std::shared_ptr<const std::size_t> frame_limit, Sender<PeerItem> items) {
  proto::FrameParser parser;
  while (true) {
    const auto chunk = co_await stream.read(kReadSize);
    if (!chunk) {
      const bool said_goodbye = connection.peer_close_code() == kSessionOver;
      if (!said_goodbye) items.send(net_failure(NetError::Read, chunk.error()));
      co_return;
    }

    parser.limit = *frame_limit;
    auto messages = parse_frames(parser, chunk->bytes);
    if (!messages) {
      connection.close(kCutOff);
      items.send(net_failure(NetError::Codec, messages.error()));
      co_return;
    }
    for (proto::Message& message : *messages) {
      PeerItem item = std::move(message);
      co_await send_when_room(items, std::move(item));
    }
    if (chunk->finished) co_return;
  }
}

}  // namespace

PeerConnection::PeerConnection(const Executor& executor, const transport::Connection& connection,
                               transport::Stream stream, std::optional<IpAddress> arrived_from,
                               AdmissionTerms terms)
    : shared_(executor, connection),
      stream_(std::move(stream)),
      arrived_from_(std::move(arrived_from)),
      guard_({std::move(terms.reservations),
              ScopedTask(executor, admission_watchdog(connection, terms.deadline))}),
      frame_limit_(std::make_shared<std::size_t>(kStrangerFrameLimit)),
      reader_(start_reader(executor)),
      close_([connection] { connection.close(kSessionOver); }) {}

PeerConnection::Reader PeerConnection::start_reader(const Executor& executor) const {
  auto [sender, items] = make_channel<PeerItem>(kIncomingCapacity);
  Task<> reading = read_peer_stream(shared_.transport(), stream_, frame_limit_, std::move(sender));
  return {std::move(items), ScopedTask(executor, std::move(reading))};
}

std::optional<IpAddress> PeerConnection::direct_path_address() const {
  const auto path = shared_.transport().selected_path();
  if (!path) return arrived_from_;
  if (const auto* direct = std::get_if<SocketAddress>(&path->remote)) return direct->ip;
  return std::nullopt;
}

Result<void, NetError> PeerConnection::send_message(const proto::Message& message) {
  const auto frame = encode_message(message);
  if (!frame) return net_failure(NetError::Codec, frame.error());
  append(unsent_, *frame);
  return flush();
}

Result<void, NetError> PeerConnection::flush() {
  if (unsent_.empty()) return {};
  const auto taken = stream_.try_write(unsent_);
  if (!taken) return net_failure(NetError::Write, taken.error());
  unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(*taken));
  if (unsent_.empty()) {
    stalled_since_.reset();
  } else if (!stalled_since_) {
    stalled_since_ = Clock::now();
  }
  return {};
}

void PeerConnection::watch(const Wakeup& wakeup) const {
  reader_.items.watch(wakeup);
  stream_.watch(wakeup);
}

void PeerConnection::lift_admission_limits() {
  *frame_limit_ = proto::kLargestPayload;
  release_admission_reservation();
}

}  // namespace dorvik::host
