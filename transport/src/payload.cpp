#include "transport/src/payload.h"

#include <algorithm>

#include "transport/src/route.h"

namespace dorvik::transport {
namespace {

using Writing = StreamBuffers::Writing;

/// A datagram frame's type and length.
constexpr std::size_t kDatagramHeader = 3;
/// The longest short header, the authentication tag, and the frame that arms the loss timer.
constexpr std::size_t kPacketOverhead = (1 + NGTCP2_MAX_CIDLEN + 4) + 16 + 3;
/// Separate writes that one packet can gather.
constexpr std::size_t kMostPieces = 32;

ngtcp2_vec vector_of(ByteView bytes) {
  return {const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

void stop_writing(StreamBuffers& stream) {
  stream.writing = Writing::Stopped;
  stream.watchers.notify();
}

}  // namespace

Payload::Payload(const TransportSettings& settings)
    : incoming_datagrams_(settings.datagram_receive_buffer),
      outgoing_datagrams_(settings.datagram_send_buffer) {}

Result<Payload::StreamPointer> Payload::open_stream() {
  if (ended_) return std::unexpected(*ended_);
  std::int64_t id = 0;
  if (ngtcp2_conn_open_bidi_stream(connection_, &id, nullptr) != 0) {
    return fail("the peer allows no more streams");
  }
  return add_stream(id);
}

Result<Payload::StreamPointer> Payload::accept_stream() {
  if (unaccepted_.empty()) {
    if (ended_) return std::unexpected(*ended_);
    return nullptr;
  }
  StreamPointer stream = std::move(unaccepted_.front());
  unaccepted_.pop_front();
  if (!find_stream(stream->id)) ngtcp2_conn_extend_max_streams_bidi(connection_, 1);
  return stream;
}

Result<StreamChunk> Payload::read(StreamBuffers& stream, std::size_t limit) {
  if (stream.received.empty()) {
    if (stream.received_end && *stream.received_end) return StreamChunk{.finished = true};
    if (stream.received_end) return fail(*stream.received_end);
    if (ended_) return std::unexpected(*ended_);
    return StreamChunk{};
  }
  const auto count = static_cast<std::ptrdiff_t>(std::min(limit, stream.received.size()));
  const auto end = stream.received.begin() + count;
  Bytes bytes(stream.received.begin(), end);
  stream.received.erase(stream.received.begin(), end);
  ngtcp2_conn_extend_max_stream_offset(connection_, stream.id, bytes.size());
  ngtcp2_conn_extend_max_offset(connection_, bytes.size());
  return StreamChunk{std::move(bytes)};
}

Result<std::size_t> Payload::write(StreamBuffers& stream, ByteView bytes) {
  if (ended_) return std::unexpected(*ended_);
  if (stream.writing == Writing::Stopped) return fail("the peer has stopped the stream");
  if (stream.writing != Writing::Open) return fail("the stream is finished");
  return stream.outgoing.write(bytes);
}

void Payload::finish(StreamBuffers& stream) {
  if (stream.writing == Writing::Open) stream.writing = Writing::Finishing;
}

std::optional<std::size_t> Payload::max_datagram_size() const {
  const auto* peer = ngtcp2_conn_get_remote_transport_params(connection_);
  if (!peer || peer->max_datagram_frame_size <= kDatagramHeader) return std::nullopt;
  return std::min<std::uint64_t>(peer->max_datagram_frame_size, kPacketSize - kPacketOverhead) -
         kDatagramHeader;
}

Result<DatagramNumber> Payload::send_datagram(Bytes datagram, bool urgent, Instant expires) {
  if (ended_) return std::unexpected(*ended_);
  const auto limit = max_datagram_size();
  if (!limit) return fail("datagrams are not supported by the peer");
  // ngtcp2 would wait for ever for a packet that it fits into.
  if (datagram.size() > *limit) return fail(kDatagramTooLarge, "the datagram is too large");
  // One sent first never takes the room of the next datagram that is not.
  const std::size_t kept = urgent ? *limit + kQueuedOverhead<OutgoingDatagrams::Entry> : 0;
  if (datagram.size() + kept > datagram_send_space()) {
    return fail(std::errc::no_buffer_space, "the datagram send buffer is full");
  }
  const DatagramNumber number = receipts_.issue();
  outgoing_datagrams_.push({std::move(datagram), number, expires}, urgent);
  return number;
}

Result<std::optional<Bytes>> Payload::receive_datagram() {
  auto datagram = incoming_datagrams_.pop();
  if (!datagram && ended_) return std::unexpected(*ended_);
  return datagram;
}

bool Payload::delivered() const {
  return outgoing_datagrams_.count() == 0 && std::ranges::all_of(streams_, [](const auto& entry) {
           const StreamBuffers& stream = *entry.second;
           return stream.writing == Writing::Stopped ||
                  (stream.outgoing.empty() && stream.writing != Writing::Finishing);
         });
}

void Payload::end(Error reason) {
  if (ended_) return;
  ended_ = std::move(reason);
  for (const auto& [id, stream] : streams_) stream->watchers.notify();
  watchers_.notify();
  loss_watchers_.notify();
}

void Payload::discard_received() {
  for (const auto& [id, stream] : streams_) {
    stream->received.clear();
    stream->received_end.reset();
  }
  unaccepted_.clear();
  incoming_datagrams_.clear();
}

ngtcp2_ssize Payload::write_packet(std::span<std::uint8_t> packet, bool last_of_batch,
                                   ngtcp2_tstamp now) {
  for (const auto& [id, stream] : streams_) {
    if (!can_send(*stream)) continue;
    const ngtcp2_ssize size = write_stream(*stream, packet, now);
    if (size != NGTCP2_ERR_STREAM_SHUT_WR) return size;
    stop_writing(*stream);
  }
  if (outgoing_datagrams_.count() > 0) return write_datagram(packet, last_of_batch, now);
  return ngtcp2_conn_write_pkt(connection_, nullptr, nullptr, packet.data(), packet.size(), now);
}

bool Payload::can_send(const StreamBuffers& stream) const {
  if (stream.writing == Writing::Stopped) return false;
  if (!stream.outgoing.has_unsent()) return stream.writing == Writing::Finishing;
  return ngtcp2_conn_get_max_data_left(connection_) > 0 &&
         ngtcp2_conn_get_max_stream_data_left(connection_, stream.id) > 0;
}

ngtcp2_ssize Payload::write_stream(StreamBuffers& stream, std::span<std::uint8_t> packet,
                                   ngtcp2_tstamp now) {
  std::array<ByteView, kMostPieces> room;
  const auto pieces = stream.outgoing.unsent(room);
  std::array<ngtcp2_vec, kMostPieces> vectors;
  std::ranges::transform(pieces, vectors.begin(), vector_of);
  // ngtcp2 sends the end only together with the last of the bytes that it is given.
  const bool ends = stream.writing == Writing::Finishing && pieces.size() < kMostPieces;

  ngtcp2_ssize taken = -1;
  const ngtcp2_ssize size = ngtcp2_conn_writev_stream(
      connection_, nullptr, nullptr, packet.data(), packet.size(), &taken,
      ends ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0, stream.id, vectors.data(), pieces.size(), now);
  if (size > 0 && taken >= 0) {
    stream.outgoing.mark_sent(taken);
    if (ends && !stream.outgoing.has_unsent()) stream.writing = Writing::Finished;
  }
  return size;
}

ngtcp2_ssize Payload::write_datagram(std::span<std::uint8_t> packet, bool last_of_batch,
                                     ngtcp2_tstamp now) {
  // ngtcp2 arms no loss timer for packets that hold only datagrams, so a window full of lost ones
  // would stay full for good. A token in the last packet before each pause arms it: the smallest
  // frame that is sent again when lost and changes nothing. Only a server may send one.
  const bool pause_follows = last_of_batch || outgoing_datagrams_.count() == 1 ||
                             ngtcp2_conn_get_cwnd_left(connection_) <= kPacketSize;
  if (pause_follows && !token_queued_ && ngtcp2_conn_is_server(connection_)) {
    constexpr std::uint8_t kToken = 0;
    token_queued_ = ngtcp2_conn_submit_new_token(connection_, &kToken, sizeof kToken) == 0;
  }

  const auto& [bytes, number, expires] = outgoing_datagrams_.front();
  const ngtcp2_vec datagram = vector_of(bytes);
  int taken = 0;
  const ngtcp2_ssize size =
      ngtcp2_conn_writev_datagram(connection_, nullptr, nullptr, packet.data(), packet.size(),
                                  &taken, 0, number, &datagram, datagram.len > 0 ? 1 : 0, now);
  if (size > 0) token_queued_ = false;
  if (taken) {
    outgoing_datagrams_.pop();
    watchers_.notify();
  }
  return size;
}

void Payload::on_stream_opened(std::int64_t id) {
  const StreamPointer stream = add_stream(id);
  if (ended_) return;
  unaccepted_.push_back(stream);
  watchers_.notify();
}

void Payload::on_stream_bytes(std::int64_t id, ByteView bytes, bool finished) {
  StreamBuffers* stream = find_stream(id);
  if (!stream || ended_) return;
  stream->received.insert(stream->received.end(), bytes.begin(), bytes.end());
  if (finished) stream->received_end.emplace();
  stream->watchers.notify();
}

void Payload::on_stream_acknowledged(std::int64_t id, std::size_t count) {
  StreamBuffers* stream = find_stream(id);
  if (!stream) return;
  stream->outgoing.acknowledge(count);
  stream->watchers.notify();
}

void Payload::on_stream_reset(std::int64_t id, std::uint64_t code) {
  StreamBuffers* stream = find_stream(id);
  if (!stream || stream->received_end) return;
  stream->received_end.emplace(fail("the peer has reset the stream with code {}", code));
  stream->watchers.notify();
}

void Payload::on_stream_closed(std::int64_t id) {
  const auto closed = streams_.extract(id);
  if (!closed) return;
  const StreamPointer& stream = closed.mapped();
  if (stream->writing != Writing::Finished) stop_writing(*stream);
  // One that is not accepted yet keeps its place until it is, or they could pile up.
  if (!ngtcp2_conn_is_local_stream(connection_, id) && !std::ranges::count(unaccepted_, stream)) {
    ngtcp2_conn_extend_max_streams_bidi(connection_, 1);
  }
}

void Payload::on_datagram(ByteView datagram) {
  if (ended_) return;
  incoming_datagrams_.push(to_bytes(datagram));
  watchers_.notify();
}

void Payload::drop_urgent_datagrams(Instant expired_by) {
  const auto dropped = outgoing_datagrams_.drop_expired(expired_by);
  if (dropped.empty()) return;
  for (const DatagramNumber number : dropped) receipts_.give_up(number);
  loss_watchers_.notify();
  watchers_.notify();
}

void Payload::on_datagram_lost(DatagramNumber number) {
  receipts_.lose(number);
  loss_watchers_.notify();
}

Payload::StreamPointer Payload::add_stream(std::int64_t id) {
  auto stream = std::make_shared<StreamBuffers>();
  stream->id = id;
  streams_.emplace(id, stream);
  return stream;
}

StreamBuffers* Payload::find_stream(std::int64_t id) const {
  const auto found = streams_.find(id);
  return found == streams_.end() ? nullptr : found->second.get();
}

}  // namespace dorvik::transport
