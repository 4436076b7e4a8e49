#include "transport/src/connection.h"

#include "transport/src/connection_core.h"

namespace dorvik::transport {
namespace {

/// Repeats `attempt(source)`, which gives a value, nothing yet or a failure, whenever `source`
/// changes.
template <typename T, typename Source, typename Attempt>
Task<Result<T>> keep_trying(Source source, Attempt attempt, Instant deadline) {
  const Wakeup wakeup;
  source.watch(wakeup);
  while (true) {
    Result<std::optional<T>> outcome = attempt(source);
    if (!outcome) co_return fail(outcome);
    if (*outcome) co_return std::move(**outcome);
    if (!co_await wait(wakeup, deadline)) co_return fail(kDeadlinePassed, "timed out");
  }
}

Task<Result<>> write_whole(Stream stream, ByteView bytes, Instant deadline) {
  const Wakeup wakeup;
  stream.watch(wakeup);
  while (true) {
    const auto taken = stream.try_write(bytes);
    if (!taken) co_return fail(taken);
    bytes = bytes.subspan(*taken);
    if (bytes.empty()) co_return Result<>{};
    if (!co_await wait(wakeup, deadline)) co_return fail(kDeadlinePassed, "timed out");
  }
}

Task<> wait_for_space(Connection connection, std::size_t bytes) {
  const auto ready = [&] {
    return connection.datagram_send_space() >= bytes || connection.ended();
  };
  co_await wait_until_ready(connection, ready);
}

Task<> wait_for_fewer_waiting(Connection connection, std::size_t bytes) {
  const auto ready = [&] { return connection.datagrams_waiting() < bytes || connection.ended(); };
  co_await wait_until_ready(connection, ready);
}

}  // namespace

Stream::Stream(std::shared_ptr<ConnectionHold> connection, std::shared_ptr<StreamBuffers> buffers)
    : connection_(std::move(connection)), buffers_(std::move(buffers)) {}

Result<StreamChunk> Stream::try_read(std::size_t limit) const {
  auto chunk = connection_->payload().read(*buffers_, limit);
  if (chunk && !chunk->bytes.empty()) connection_->core().send_soon();
  return chunk;
}

Task<Result<StreamChunk>> Stream::read(std::size_t limit, Instant deadline) const {
  const auto attempt = [limit](const Stream& stream) -> Result<std::optional<StreamChunk>> {
    auto chunk = stream.try_read(limit);
    if (!chunk) return fail(chunk);
    if (chunk->bytes.empty() && !chunk->finished) return std::nullopt;
    return std::move(*chunk);
  };
  return keep_trying<StreamChunk>(*this, attempt, deadline);
}

Result<std::size_t> Stream::try_write(ByteView bytes) const {
  connection_->core().send_soon();
  return connection_->payload().write(*buffers_, bytes);
}

Task<Result<>> Stream::write_all(ByteView bytes, Instant deadline) const {
  return write_whole(*this, bytes, deadline);
}

void Stream::finish() const {
  connection_->payload().finish(*buffers_);
  connection_->core().send_soon();
}

void Stream::watch(const Wakeup& wakeup) const { buffers_->watchers.add(wakeup); }

Connection::Connection(std::shared_ptr<ConnectionHold> connection)
    : connection_(std::move(connection)) {}

const NodeId& Connection::peer() const { return *connection_->core().peer(); }

std::optional<SelectedPath> Connection::selected_path() const {
  return connection_->core().selected_path();
}

std::optional<Silence> Connection::take_longest_silence() const {
  return connection_->core().take_longest_silence();
}

std::optional<Silence> Connection::last_ended_silence() const {
  return connection_->core().last_ended_silence();
}

std::optional<Instant> Connection::unanswered_since() const {
  return connection_->core().unanswered_since();
}

Result<Stream> Connection::open_stream() const {
  auto buffers = connection_->payload().open_stream();
  if (!buffers) return fail(buffers);
  return Stream(connection_, std::move(*buffers));
}

Result<std::optional<Stream>> Connection::try_accept_stream() const {
  auto buffers = connection_->payload().accept_stream();
  if (!buffers) return fail(buffers);
  if (!*buffers) return std::nullopt;
  connection_->core().send_soon();
  return Stream(connection_, std::move(*buffers));
}

Task<Result<Stream>> Connection::accept_stream(Instant deadline) const {
  return keep_trying<Stream>(*this, std::mem_fn(&Connection::try_accept_stream), deadline);
}

std::optional<std::size_t> Connection::max_datagram_size() const {
  return connection_->payload().max_datagram_size();
}

std::size_t Connection::datagram_send_space() const {
  return connection_->payload().datagram_send_space();
}

Task<> Connection::wait_for_datagram_space(std::size_t bytes) const {
  return wait_for_space(*this, bytes);
}

Result<DatagramNumber> Connection::send_datagram(Bytes datagram) const {
  connection_->core().send_soon();
  return connection_->payload().send_datagram(std::move(datagram));
}

Result<DatagramNumber> Connection::send_datagram_first(Bytes datagram, Instant expires) const {
  connection_->core().send_soon();
  return connection_->payload().send_datagram(std::move(datagram), /*urgent=*/true, expires);
}

void Connection::drop_datagrams_first() const {
  connection_->payload().drop_urgent_datagrams(kNever);
}

std::size_t Connection::datagrams_waiting() const {
  return connection_->payload().outgoing_datagrams().waiting();
}

std::size_t Connection::datagrams_first_waiting() const {
  return connection_->payload().outgoing_datagrams().urgent_waiting();
}

Task<> Connection::wait_for_datagrams_below(std::size_t bytes) const {
  return wait_for_fewer_waiting(*this, bytes);
}

bool Connection::datagram_arrived(DatagramNumber number) const {
  return connection_->payload().receipts().arrived(number);
}

std::optional<DatagramNumber> Connection::take_lost_datagram() const {
  return connection_->payload().receipts().take_lost();
}

DatagramLosses Connection::datagram_losses() const {
  return connection_->payload().receipts().losses();
}

void Connection::watch_losses(const Wakeup& wakeup) const {
  connection_->payload().loss_watchers().add(wakeup);
}

Result<std::optional<Bytes>> Connection::try_receive_datagram() const {
  return connection_->payload().receive_datagram();
}

Task<Result<Bytes>> Connection::receive_datagram(Instant deadline) const {
  return keep_trying<Bytes>(*this, std::mem_fn(&Connection::try_receive_datagram), deadline);
}

void Connection::close(std::uint64_t code, std::string_view reason) const {
  connection_->core().close(code, reason);
}

std::optional<Error> Connection::ended() const { return connection_->payload().ended(); }

std::optional<std::uint64_t> Connection::peer_close_code() const {
  return connection_->core().peer_close_code();
}

void Connection::watch(const Wakeup& wakeup) const {
  connection_->payload().watchers().add(wakeup);
}

Connecting::Connecting(std::shared_ptr<ConnectionHold> connection)
    : connection_(std::move(connection)) {}

Result<std::optional<Connection>> Connecting::try_finish() {
  if (connection_->core().peer()) return Connection(std::move(connection_));
  if (const auto& reason = connection_->payload().ended()) return std::unexpected(*reason);
  return std::nullopt;
}

Task<Result<Connection>> Connecting::finish(Instant deadline) {
  return keep_trying<Connection, Connecting&>(*this, std::mem_fn(&Connecting::try_finish),
                                              deadline);
}

bool Connecting::met_another_node() const { return connection_->core().met_another_node(); }

void Connecting::watch(const Wakeup& wakeup) const {
  connection_->payload().watchers().add(wakeup);
}

}  // namespace dorvik::transport
