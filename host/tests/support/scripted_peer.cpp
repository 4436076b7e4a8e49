#include "host/tests/support/scripted_peer.h"

#include <utility>

#include "proto/src/fragment.h"

namespace dorvik::test {
namespace {

template <typename T>
void must_not_time_out(const Result<T>& result) {
  if (!result && result.error().kind == transport::kDeadlinePassed) {
    throw std::runtime_error("the host neither answered nor closed: " + result.error().text);
  }
}

Task<> block_thread_until(Wakeup wakeup) {
  wakeup.block_until();
  co_return;
}

}  // namespace

struct ScriptedPeer::Link {
  transport::Endpoint endpoint;
  transport::Connecting connecting;
  std::optional<transport::Connection> connection;
  std::optional<transport::Stream> stream;

  Task<Result<>> finish_handshake(Instant deadline) {
    if (connection) co_return Result<>();
    auto finished = co_await connecting.finish(deadline);
    if (!finished) co_return fail(finished);
    connection = std::move(*finished);
    if (auto opened = connection->open_stream()) stream = std::move(*opened);
    co_return Result<>();
  }

  Task<std::optional<std::uint64_t>> close_code() {
    const auto ended = [this] { return connection->ended().has_value(); };
    const bool in_time = co_await wait_until_ready(*connection, ended, patiently());
    if (!in_time) throw std::runtime_error("the host did not close the connection");
    co_return connection->peer_close_code();
  }
};

ScriptedPeer::ScriptedPeer(const transport::NodeAddress& host, PeerOptions options)
    : options_(std::move(options)) {
  network_.run([&] {
    const SocketAddress from{asio::ip::make_address(options_.from), 0};
    const auto endpoint =
        must(transport::Endpoint::bind(network_.executor(), {.secret_key = options_.key,
                                                             .relays = options_.relays,
                                                             .settings = options_.settings,
                                                             .bind_address = from}));
    link_ = std::make_unique<Link>(endpoint, must(endpoint.connect(host, proto::kAlpn)));
  });
}

ScriptedPeer::~ScriptedPeer() {
  reappear_.notify();
  network_.run([this] { return link_->endpoint.close(); });
  network_.run([this] { link_.reset(); });
}

Result<> ScriptedPeer::handshake(Instant deadline) {
  return network_.run([&] { return link_->finish_handshake(deadline); });
}

bool ScriptedPeer::send(const proto::Message& message) {
  return send_bytes(must(encode_message(message)));
}

bool ScriptedPeer::send_bytes(ByteView bytes) {
  must(handshake());
  if (!link_->stream) return false;
  const auto sent = network_.run([&] { return link_->stream->write_all(bytes, patiently()); });
  must_not_time_out(sent);
  return sent.has_value();
}

bool ScriptedPeer::can_open_another_stream() {
  must(handshake());
  return network_.run([this] { return link_->connection->open_stream().has_value(); });
}

std::optional<proto::Message> ScriptedPeer::receive() {
  must(handshake());
  while (received_.empty()) {
    if (!link_->stream) return std::nullopt;
    const auto chunk = network_.run([this] { return link_->stream->read(4096, patiently()); });
    must_not_time_out(chunk);
    if (!chunk || chunk->bytes.empty()) return std::nullopt;
    for (auto& message : must(parse_frames(parser_, chunk->bytes))) {
      received_.push_back(std::move(message));
    }
  }
  proto::Message message = std::move(received_.front());
  received_.pop_front();
  return message;
}

std::vector<proto::MessageKind> ScriptedPeer::kinds_until_closed() {
  std::vector<proto::MessageKind> kinds;
  while (const auto message = receive()) kinds.push_back(kind_of(*message));
  return kinds;
}

std::optional<proto::VideoFrame> ScriptedPeer::receive_frame() {
  must(handshake());
  const auto datagram =
      network_.run([this] { return link_->connection->receive_datagram(patiently()); });
  must_not_time_out(datagram);
  if (!datagram) return std::nullopt;
  proto::FrameParser parser;
  const auto messages = must(parse_frames(parser, must(proto::read_fragment(*datagram)).chunk));
  return std::get<proto::VideoFrame>(messages.at(0));
}

std::optional<std::uint64_t> ScriptedPeer::close_code() {
  must(handshake());
  return network_.run([this] { return link_->close_code(); });
}

void ScriptedPeer::close(std::uint64_t code) {
  must(handshake());
  network_.run([&] { link_->connection->close(code); });
}

void ScriptedPeer::vanish() { spawn(network_.executor(), block_thread_until(reappear_)); }

}  // namespace dorvik::test
