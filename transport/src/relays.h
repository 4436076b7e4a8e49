// The relay links of an endpoint: to its home relay, where others can reach it, and to the relays
// through which it dials.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "transport/src/alarm.h"
#include "transport/src/options.h"
#include "transport/src/relay/link.h"
#include "transport/src/route.h"

namespace dorvik::transport {

/// An endpoint that accepts connections tries all of its relays at once and keeps only the first
/// that takes it, so that the relays share the load. When that one is lost it does so again.
class Relays {
 public:
  /// `on_change` is called when a link has come up or gone down.
  Relays(const Executor& executor, const EndpointOptions& options, OnPacket on_packet,
         std::function<void()> on_change);
  Relays(const Relays&) = delete;
  ~Relays();

  /// Holds a link to `relay` from now on. False when relays are disabled.
  bool dial_through(const Url& relay);
  void send(const RelayRoute& route, Packets packets);

  /// Safe on any thread.
  std::optional<Url> home() const;

  /// Where a relay that we are connected to answers STUN requests.
  std::span<const SocketAddress> stun_addresses() const;

  /// Gives what was sent a moment to leave, and drops every link for good.
  Task<> shut();

 private:
  void open(const Url& relay);
  void on_links_changed();
  void choose_home();

  Executor executor_;
  const SecretKey key_;
  bool enabled_;
  std::vector<Url> possible_homes_;
  OnPacket on_packet_;
  std::function<void()> on_change_;
  Wakeup link_changed_;
  Alarm alarm_;
  std::map<Url, RelayLink> links_;
  std::set<Url> dialled_;

  mutable std::mutex home_mutex_;
  std::optional<Url> home_;
};

}  // namespace dorvik::transport
