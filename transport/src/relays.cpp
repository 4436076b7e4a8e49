#include "transport/src/relays.h"

#include "base/src/log.h"

namespace dorvik::transport {
namespace {

const Logger kLog("dorvik_transport");

/// Only a relay that has stopped reading takes this long.
constexpr Duration kLongestFlush = 200ms;

}  // namespace

Relays::Relays(const Executor& executor, const EndpointOptions& options, OnPacket on_packet,
               std::function<void()> on_change)
    : executor_(executor),
      key_(options.secret_key),
      enabled_(!options.relays.empty()),
      possible_homes_(options.alpn ? options.relays : std::vector<Url>{}),
      on_packet_(std::move(on_packet)),
      on_change_(std::move(on_change)),
      alarm_(executor, [this] { on_links_changed(); }) {
  alarm_.ring_soon();
}

Relays::~Relays() { link_changed_.withdraw(); }

bool Relays::dial_through(const Url& relay) {
  if (!enabled_) return false;
  dialled_.insert(relay);
  open(relay);
  return true;
}

void Relays::send(const RelayRoute& route, Packets packets) {
  const auto link = links_.find(route.relay);
  if (link == links_.end()) return;
  for (const ByteView packet : packets) link->second.send(route.peer, packet);
}

std::optional<Url> Relays::home() const {
  const std::lock_guard lock(home_mutex_);
  return home_;
}

std::span<const SocketAddress> Relays::stun_addresses() const {
  for (const auto& [url, link] : links_) {
    if (link.connected()) return link.stun_addresses();
  }
  return {};
}

Task<> Relays::shut() {
  enabled_ = false;
  possible_homes_.clear();
  const auto links = std::exchange(links_, {});
  choose_home();
  const Instant deadline = Clock::now() + kLongestFlush;
  for (const auto& [url, link] : links) {
    if (link.connected()) co_await link.flush(deadline);
  }
}

void Relays::open(const Url& relay) {
  auto deliver = [this, relay](const NodeId& from, ByteView packet) {
    on_packet_(RelayRoute{relay, from}, packet);
  };
  const auto [link, is_new] = links_.try_emplace(relay, executor_, relay, key_, std::move(deliver));
  if (is_new) link->second.watch(link_changed_);
}

void Relays::on_links_changed() {
  link_changed_.on_next([this] { alarm_.ring_soon(); });
  choose_home();
  if (const auto kept = home()) {
    std::erase_if(links_, [&](const auto& link) {
      return link.first != *kept && !dialled_.contains(link.first);
    });
  } else {
    for (const Url& relay : possible_homes_) open(relay);
  }
  on_change_();
}

void Relays::choose_home() {
  const auto connected = [this](const Url& relay) {
    const auto link = links_.find(relay);
    return link != links_.end() && link->second.connected();
  };
  const std::lock_guard lock(home_mutex_);
  if (home_ && connected(*home_)) return;
  home_.reset();
  const auto found = std::ranges::find_if(possible_homes_, connected);
  if (found == possible_homes_.end()) return;
  home_ = *found;
  kLog.info("home relay is {}", *home_);
}

}  // namespace dorvik::transport
