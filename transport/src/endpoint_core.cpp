#include "transport/src/endpoint_core.h"

#include "base/src/log.h"

namespace dorvik::transport {
namespace {

const Logger kLog("dorvik_transport");

/// Beyond these a flood of first packets is dropped; a true peer sends its own again.
constexpr std::size_t kMostWaitingAttempts = 128;
constexpr std::size_t kMostPacketsPerAttempt = 4;

auto closed_endpoint() { return fail("the endpoint is closed"); }

}  // namespace

Result<std::shared_ptr<EndpointCore>> EndpointCore::bind(const Executor& executor,
                                                         EndpointOptions options) {
  const auto token_secret = random_32_bytes();
  if (!token_secret) return fail(token_secret);
  auto credentials = Credentials::create(options.secret_key);
  if (!credentials) return fail(credentials);
  auto core = std::make_shared<EndpointCore>(executor, std::move(options), std::move(*credentials),
                                             Doorkeeper(*token_secret));
  const auto opened = core->network_.open_sockets(core->options_.bind_address);
  if (!opened) return fail(opened);
  for (const auto& address : core->network_.bound_addresses()) kLog.debug("bound to {}", address);
  return core;
}

EndpointCore::EndpointCore(const Executor& executor, EndpointOptions options,
                           Credentials credentials, Doorkeeper doorkeeper)
    : executor_(executor),
      options_(std::move(options)),
      credentials_(std::move(credentials)),
      doorkeeper_(doorkeeper),
      network_(executor, options_, std::bind_front(&EndpointCore::on_packet, this),
               [this] { on_network_changed(); }) {}

EndpointCore::~EndpointCore() {
  for (const auto& [key, connection] : connections_) connection->abort();
}

Result<Connecting> EndpointCore::connect(const NodeAddress& address, std::string_view alpn) {
  if (closed_) return closed_endpoint();
  std::vector<Route> routes = network_.routes_to(address);
  if (routes.empty()) return fail("no usable address");
  const Instant now = Clock::now();
  const auto key = unpredictable<sizeof(ConnectionKey)>();
  auto session = QuicSession::dial({credentials_, options_.settings, alpn, key}, now);
  if (!session) return fail(session);
  // The connection lives no longer than this endpoint, which owns it.
  Dial dial{address.id, [this, alpn = std::string(alpn), key](Instant at) {
              return QuicSession::dial({credentials_, options_.settings, alpn, key}, at);
            }};
  return add_connection(key, std::move(*session), Router(network_, std::move(routes), now),
                        std::move(dial));
}

std::optional<Incoming> EndpointCore::try_accept() {
  // A dial comes over several routes at once, and one of them is enough.
  while (!waiting_.empty() && is_accepted(*waiting_.front())) waiting_.pop_front();
  if (waiting_.empty()) return std::nullopt;
  std::shared_ptr<Attempt> attempt = std::move(waiting_.front());
  waiting_.pop_front();
  return Incoming(shared_from_this(), std::move(attempt));
}

Result<Connecting> EndpointCore::accept(const Attempt& attempt) {
  if (closed_) return closed_endpoint();
  if (is_accepted(attempt)) return fail("the attempt was accepted over another route");
  const auto key = unpredictable<sizeof(ConnectionKey)>();
  auto session = QuicSession::accept({credentials_, options_.settings, *options_.alpn, key},
                                     attempt, Clock::now());
  if (!session) return fail(session);
  Connecting connecting =
      add_connection(key, std::move(*session), Router(network_, attempt.route), std::nullopt);
  first_ids_.emplace(to_bytes(bytes_in(attempt.destination)), key);
  for (const Bytes& packet : attempt.packets)
    connections_.at(key)->on_packet(attempt.route, packet);
  return connecting;
}

void EndpointCore::refuse(const Attempt& attempt) {
  if (!is_accepted(attempt)) network_.send(attempt.route, refusal_packet(attempt));
}

bool EndpointCore::retry(const Attempt& attempt) {
  const auto packet = doorkeeper_.retry_packet(attempt, Clock::now());
  if (packet && !is_accepted(attempt)) network_.send(attempt.route, *packet);
  return packet.has_value();
}

void EndpointCore::start_closing() {
  closed_ = true;
  for (const auto& attempt : std::exchange(waiting_, {})) refuse(*attempt);
  for (const auto& [key, connection] : connections_) connection->close(0, "");
  watchers_.notify();
}

void EndpointCore::on_packet(const Route& from, ByteView packet) {
  if (packet.empty()) return;
  if (const auto probe = parse_sealed_probe(packet)) {
    if (auto* connection = find_connection(probe->connection_id))
      connection->on_probe(from, *probe);
    return;
  }
  ngtcp2_version_cid header;
  const int status =
      ngtcp2_pkt_decode_version_cid(&header, packet.data(), packet.size(), kConnectionIdSize);
  if (status != 0 && status != NGTCP2_ERR_VERSION_NEGOTIATION) return;
  if (auto* connection = find_connection({header.dcid, header.dcidlen})) {
    return connection->on_packet(from, packet);
  }
  // A first packet is large, so that no answer to a forged one is larger. Version 0 is none.
  if (!options_.alpn || closed_ || packet.size() < kPacketSize || header.version == 0) return;
  if (header.version == NGTCP2_PROTO_VER_V1) return on_first_packet(from, packet);
  network_.send(from, version_negotiation_packet(header));
}

void EndpointCore::on_first_packet(const Route& from, ByteView packet) {
  auto attempt = doorkeeper_.read(from, packet, Clock::now());
  if (!attempt) return;
  std::erase_if(unanswered_, [](const auto& known) { return known.expired(); });
  for (const auto& entry : unanswered_) {
    const auto known = entry.lock();
    if (known->route != from || !ngtcp2_cid_eq(&known->destination, &attempt->destination))
      continue;
    if (known->packets.size() < kMostPacketsPerAttempt) known->packets.push_back(to_bytes(packet));
    return;
  }
  if (waiting_.size() == kMostWaitingAttempts) return;
  waiting_.push_back(std::make_shared<Attempt>(std::move(*attempt)));
  unanswered_.push_back(waiting_.back());
  watchers_.notify();
}

void EndpointCore::on_network_changed() {
  for (const auto& [key, connection] : connections_) connection->on_candidates_changed();
  watchers_.notify();
}

ConnectionCore* EndpointCore::find_connection(ByteView id) const {
  const auto key = key_of(id);
  auto found = key ? connections_.find(*key) : connections_.end();
  if (found != connections_.end()) return found->second.get();
  const auto first = first_ids_.find(to_bytes(id));
  return first == first_ids_.end() ? nullptr : connections_.at(first->second).get();
}

bool EndpointCore::is_accepted(const Attempt& attempt) const {
  return find_connection(bytes_in(attempt.destination)) != nullptr;
}

Connecting EndpointCore::add_connection(const ConnectionKey& key,
                                        std::unique_ptr<QuicSession> session, Router router,
                                        std::optional<Dial> dial) {
  auto connection =
      std::make_shared<ConnectionCore>(executor_, std::move(session), std::move(router),
                                       std::move(dial), [this, key] { remove_connection(key); });
  connections_.emplace(key, connection);
  return Connecting(std::make_shared<ConnectionHold>(shared_from_this(), std::move(connection)));
}

void EndpointCore::remove_connection(const ConnectionKey& key) {
  std::erase_if(first_ids_, [&key](const auto& entry) { return entry.second == key; });
  connections_.erase(key);
  if (closed_) watchers_.notify();
}

}  // namespace dorvik::transport
