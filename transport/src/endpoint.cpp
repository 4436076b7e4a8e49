#include "transport/src/endpoint.h"

#include "transport/src/endpoint_core.h"

namespace dorvik::transport {
namespace {

// These tasks take their own copy of the endpoint, which keeps it alive while they wait.

Task<std::optional<Incoming>> next_attempt(Endpoint endpoint) {
  const Wakeup wakeup;
  endpoint.watch(wakeup);
  while (!endpoint.closed()) {
    if (auto incoming = endpoint.try_accept()) co_return incoming;
    co_await wait(wakeup);
  }
  co_return std::nullopt;
}

Task<bool> find_home_relay(Endpoint endpoint, Instant deadline) {
  const auto found = [&endpoint] { return endpoint.home_relay().has_value(); };
  co_return co_await wait_until_ready(endpoint, found, deadline);
}

Task<> close_all(std::shared_ptr<EndpointCore> core) {
  const Wakeup wakeup;
  core->watch(wakeup);
  core->start_closing();
  while (core->has_connections()) co_await wait(wakeup);
  co_await core->network().shut();
}

}  // namespace

Incoming::Incoming(std::shared_ptr<EndpointCore> endpoint, std::shared_ptr<Attempt> attempt)
    : endpoint_(std::move(endpoint)), attempt_(std::move(attempt)), arrival_(attempt_->arrival) {}

Incoming::~Incoming() { refuse(); }

Result<Connecting> Incoming::accept() {
  if (!attempt_) return fail("the attempt has been answered");
  return endpoint_->accept(*std::exchange(attempt_, nullptr));
}

void Incoming::refuse() {
  if (attempt_) endpoint_->refuse(*std::exchange(attempt_, nullptr));
}

bool Incoming::retry() {
  if (!attempt_ || !endpoint_->retry(*attempt_)) return false;
  attempt_.reset();
  return true;
}

Endpoint::Endpoint(std::shared_ptr<EndpointCore> core) : core_(std::move(core)) {}

Result<Endpoint> Endpoint::bind(const Executor& executor, EndpointOptions options) {
  auto core = EndpointCore::bind(executor, std::move(options));
  if (!core) return fail(core);
  return Endpoint(std::move(*core));
}

const NodeId& Endpoint::id() const { return core_->id(); }

NodeAddress Endpoint::address() const { return core_->network().address(); }

const std::vector<SocketAddress>& Endpoint::bound_addresses() const {
  return core_->network().bound_addresses();
}

std::optional<Url> Endpoint::home_relay() const { return core_->network().home_relay(); }

Task<bool> Endpoint::wait_for_home_relay(Instant deadline) const {
  return find_home_relay(*this, deadline);
}

Result<Connecting> Endpoint::connect(const NodeAddress& address, std::string_view alpn) const {
  return core_->connect(address, alpn);
}

std::optional<Incoming> Endpoint::try_accept() const { return core_->try_accept(); }

Task<std::optional<Incoming>> Endpoint::accept() const { return next_attempt(*this); }

Task<> Endpoint::close() const { return close_all(core_); }

bool Endpoint::closed() const { return core_->closed(); }

void Endpoint::watch(const Wakeup& wakeup) const { core_->watch(wakeup); }

}  // namespace dorvik::transport
