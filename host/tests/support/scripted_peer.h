// A viewer that does exactly what the test says, over real QUIC. Every call blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/support/background_runtime.h"
#include "proto/src/parser.h"
#include "transport/src/endpoint.h"

namespace dorvik::test {

struct PeerOptions {
  transport::SecretKey key = must(transport::SecretKey::generate());
  /// The address to dial from; any of 127.0.0.0/8 will do.
  std::string from = "127.0.0.1";
  std::vector<Url> relays;
  transport::TransportSettings settings;
};

class ScriptedPeer {
 public:
  /// Starts to dial. The first call that needs the connection waits for it.
  explicit ScriptedPeer(const transport::NodeAddress& host, PeerOptions options = {});
  ~ScriptedPeer();

  const transport::NodeId& node() const { return options_.key.node_id(); }

  /// Waits for the handshake; the error is of kind `kDeadlinePassed` while it still goes on.
  Result<> handshake(Instant deadline = patiently());

  /// False when the connection has ended.
  bool send(const proto::Message& message);
  bool send_bytes(ByteView bytes);
  bool can_open_another_stream();

  /// Nothing once the connection has ended.
  std::optional<proto::Message> receive();
  /// The next message, which must be of this kind.
  template <typename T>
  T expect() {
    return std::get<T>(must(receive()));
  }
  /// The kinds of all messages up to the connection's end.
  std::vector<proto::MessageKind> kinds_until_closed();

  /// The next frame, which must fit one datagram. Nothing once the connection has ended.
  std::optional<proto::VideoFrame> receive_frame();

  /// Waits for the connection's end. The code, if the host closed it with one.
  std::optional<std::uint64_t> close_code();

  void close(std::uint64_t code = 0);
  /// Falls silent without a goodbye, as when its network is gone. Nothing may be called after this.
  void vanish();

 private:
  struct Link;

  const PeerOptions options_;
  BackgroundRuntime network_;
  /// Used on that thread only.
  std::unique_ptr<Link> link_;
  proto::FrameParser parser_;
  std::deque<proto::Message> received_;
  Wakeup reappear_;
};

}  // namespace dorvik::test
