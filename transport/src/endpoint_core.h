// The inside of an endpoint: it owns the connections, hands each packet to the one it belongs to,
// and queues the packets that ask for a new one.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "transport/src/attempt.h"
#include "transport/src/connection_core.h"

namespace dorvik::transport {

class EndpointCore : public std::enable_shared_from_this<EndpointCore> {
 public:
  static Result<std::shared_ptr<EndpointCore>> bind(const Executor& executor,
                                                    EndpointOptions options);
  EndpointCore(const Executor& executor, EndpointOptions options, Credentials credentials,
               Doorkeeper doorkeeper);
  ~EndpointCore();

  const NodeId& id() const { return options_.secret_key.node_id(); }
  Network& network() { return network_; }

  Result<Connecting> connect(const NodeAddress& address, std::string_view alpn);

  std::optional<Incoming> try_accept();
  Result<Connecting> accept(const Attempt& attempt);
  void refuse(const Attempt& attempt);
  bool retry(const Attempt& attempt);

  void start_closing();
  bool closed() const { return closed_; }
  bool has_connections() const { return !connections_.empty(); }

  void watch(const Wakeup& wakeup) { watchers_.add(wakeup); }

 private:
  void on_packet(const Route& from, ByteView packet);
  void on_first_packet(const Route& from, ByteView packet);
  void on_network_changed();
  ConnectionCore* find_connection(ByteView id) const;
  bool is_accepted(const Attempt& attempt) const;
  Connecting add_connection(const ConnectionKey& key, std::unique_ptr<QuicSession> session,
                            Router router, std::optional<Dial> dial);
  void remove_connection(const ConnectionKey& key);

  Executor executor_;
  const EndpointOptions options_;
  Credentials credentials_;
  Doorkeeper doorkeeper_;
  Watchers watchers_;
  Network network_;
  std::map<ConnectionKey, std::shared_ptr<ConnectionCore>> connections_;
  /// The ids that accepted peers chose, which they use until they hear from us.
  std::map<Bytes, ConnectionKey> first_ids_;
  /// The attempts that the user has not taken yet.
  std::deque<std::shared_ptr<Attempt>> waiting_;
  /// Those too, and the ones taken but not answered: further packets of theirs join them.
  std::vector<std::weak_ptr<Attempt>> unanswered_;
  bool closed_ = false;
};

}  // namespace dorvik::transport
