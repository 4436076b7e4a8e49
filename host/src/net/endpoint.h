// The host's endpoint, with the limits on who may connect to it. For the network thread, and it
// must not outlive that thread's runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/src/net/admission_limits.h"
#include "transport/src/endpoint.h"

namespace dorvik::host {

/// Copies are the same endpoint.
struct HostEndpoint {
  transport::Endpoint transport;
  std::shared_ptr<AdmissionLimits> limits;
  bool has_relays = false;
};

struct EndpointSetup {
  transport::SecretKey secret_key;
  std::vector<Url> relays;
  std::optional<SocketAddress> bind_address;
  std::vector<SocketAddress> advertised;
  AdmissionCaps caps;
};

/// Waits a few seconds for a home relay, so that the first ticket can name it.
Task<Result<HostEndpoint>> bind_endpoint(EndpointSetup setup);

/// Closes every connection. False when the deadline came before all peers were told.
Task<bool> close_endpoint(HostEndpoint endpoint, Instant deadline);

/// Safe on any thread.
std::string ticket_text(const HostEndpoint& endpoint);

std::optional<std::uint16_t> first_ipv4_port(const HostEndpoint& endpoint);

}  // namespace dorvik::host
