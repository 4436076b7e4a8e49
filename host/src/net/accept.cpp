#include "host/src/net/accept.h"

#include <utility>

#include <boost/asio/this_coro.hpp>

namespace dorvik::host {
namespace {

/// An attempt that has found room for its handshake.
struct Attempt {
  transport::Connecting connecting;
  Remote remote;
  ArrivalReservations reservations;
  Instant deadline;
};

/// Nothing for an attempt that has been sent away, for good or to prove its address.
std::optional<Remote> identify_remote(transport::Incoming& incoming, bool has_relays) {
  if (const auto* direct = std::get_if<transport::DirectArrival>(&incoming.arrival())) {
    // A forged source address must not use up the places of that address's owner.
    if (direct->validated) return direct->address.ip;
    if (incoming.retry()) return std::nullopt;
  } else if (has_relays) {
    return std::get<transport::RelayArrival>(incoming.arrival()).claimed;
  }
  incoming.refuse();
  return std::nullopt;
}

std::optional<Attempt> begin_attempt(transport::Incoming& incoming, const HostEndpoint& endpoint) {
  const Instant deadline = Clock::now() + endpoint.limits->handshake_time();
  const auto remote = identify_remote(incoming, endpoint.has_relays);
  if (!remote) return std::nullopt;

  auto reservations = endpoint.limits->reserve_for_remote(*remote);
  if (!reservations) {
    incoming.refuse();
    return std::nullopt;
  }
  auto connecting = incoming.accept();
  if (!connecting) return std::nullopt;
  return Attempt{std::move(*connecting), *remote, std::move(*reservations), deadline};
}

/// The terms for the node that the handshake has proved. Nothing when it may not stay.
std::optional<AdmissionTerms> terms_for(const transport::NodeId& node, Attempt& attempt,
                                        AdmissionLimits& limits) {
  const auto* address = std::get_if<IpAddress>(&attempt.remote);
  if (!address && std::get<transport::NodeId>(attempt.remote) != node) return std::nullopt;

  AdmissionTerms terms{.deadline = attempt.deadline};
  if (limits.is_approved(node)) {
    if (address) limits.remember_paired_address(*address, node);
    return terms;
  }
  auto unapproved = limits.reserve_for_unapproved(attempt.remote, node);
  if (!unapproved) return std::nullopt;
  terms.reservations.push_back(std::move(*unapproved));
  terms.reservations.push_back(std::move(attempt.reservations.total));
  return terms;
}

Task<std::optional<PeerConnection>> establish(Attempt attempt, AdmissionLimits& limits) {
  const auto connection = co_await attempt.connecting.finish(attempt.deadline);
  if (!connection) co_return std::nullopt;
  attempt.reservations.handshake = {};

  if (auto terms = terms_for(connection->peer(), attempt, limits)) {
    if (auto stream = co_await connection->accept_stream(attempt.deadline)) {
      const Executor executor = co_await asio::this_coro::executor;
      std::optional<IpAddress> arrived_from;
      if (const auto* address = std::get_if<IpAddress>(&attempt.remote)) arrived_from = *address;
      co_return PeerConnection(executor, *connection, std::move(*stream), arrived_from,
                               std::move(*terms));
    }
  }
  connection->close(kCutOff);
  co_return std::nullopt;
}

Task<> connection_task(Attempt attempt, std::shared_ptr<AdmissionLimits> limits,
                       Sender<PeerConnection> accepted) {
  auto connection = co_await establish(std::move(attempt), *limits);
  if (connection) co_await send_when_room(accepted, std::move(*connection));
}

Task<> accept_task(HostEndpoint endpoint, Sender<PeerConnection> accepted) {
  const Executor executor = co_await asio::this_coro::executor;
  while (true) {
    auto incoming = co_await endpoint.transport.accept();
    if (!incoming) co_return;
    if (auto attempt = begin_attempt(*incoming, endpoint)) {
      spawn(executor, connection_task(std::move(*attempt), endpoint.limits, accepted));
    }
  }
}

}  // namespace

Receiver<PeerConnection> accept_connections(const Executor& executor, HostEndpoint endpoint) {
  auto [accepted, connections] = make_channel<PeerConnection>(1);
  spawn(executor, accept_task(std::move(endpoint), std::move(accepted)));
  return std::move(connections);
}

}  // namespace dorvik::host
