// An endpoint's link to one relay, which carries packets to and from other nodes. For the thread
// of its runtime only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/src/address.h"
#include "base/src/async.h"
#include "base/src/bytes.h"
#include "base/src/url.h"
#include "transport/src/identity.h"

namespace dorvik::transport {

/// Connects in the background, and again after every loss, until it is dropped. Neither making nor
/// dropping one ever waits. The relay's certificate must be for the URL's host, and be trusted by
/// the system or by the file that SSL_CERT_FILE names.
class RelayLink {
 public:
  /// `from` is only the relay's word. Never called from inside one of the link's own methods, nor
  /// once the link is dropped, which it may do itself.
  using PacketHandler = std::move_only_function<void(const NodeId& from, ByteView packet)>;

  RelayLink(const Executor& executor, Url url, const SecretKey& key, PacketHandler on_packet);
  RelayLink(const RelayLink&) = delete;
  ~RelayLink();

  const Url& url() const;

  /// True while the relay knows this node, so that others can reach it there.
  bool connected() const;

  /// Where the relay answers STUN requests. Empty until its name has been resolved.
  const std::vector<SocketAddress>& stun_addresses() const;

  /// Like UDP, it never waits and may lose the packet: false when it is dropped at once, because
  /// the queue is full or the relay is down. A few packets wait out an attempt to connect.
  bool send(const NodeId& to, ByteView packet);

  /// Ends when what was sent has left this process, or is lost, or at the deadline.
  Task<> flush(Instant deadline) const;

  /// Notifies `wakeup` when `connected` or `stun_addresses` changes.
  void watch(const Wakeup& wakeup) const;

 private:
  class Core;
  std::shared_ptr<Core> core_;
  ScopedTask task_;
};

}  // namespace dorvik::transport
