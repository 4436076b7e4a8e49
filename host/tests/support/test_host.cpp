#include "host/tests/support/test_host.h"

#include <utility>

#include "host/src/session/accept_loop.h"

namespace dorvik::test {

TestHost::TestHost(TestHostOptions options) : TestHub(std::move(options)) { start(); }

TestHost::~TestHost() {
  stop();
  network_.run([this] {
    hub_.reset();
    endpoint_.reset();
  });
}

void TestHost::start() {
  const host::EndpointSetup setup{.secret_key = key_,
                                  .relays = options_.relays,
                                  .bind_address = options_.bind_address,
                                  .caps = options_.caps};
  auto bound = network_.run([&] { return host::bind_endpoint(setup); });
  network_.run([&] {
    endpoint_ = must(std::move(bound));
    const auto ticket_text = [endpoint = *endpoint_] { return host::ticket_text(endpoint); };
    start_hub(key_.node_id(), ticket_text, endpoint_->limits);
    spawn(network_.executor(), host::accept_loop(*endpoint_, hub_));
  });
}

std::string TestHost::invite_link() {
  const host::InviteInfo invite = must(hub().open_pairing_invite());
  return proto::invite_link(invite.ticket, invite.device_id, invite.name, invite.token);
}

void TestHost::stop() {
  EXPECT_TRUE(network_.run([this] { return host::close_endpoint(*endpoint_, patiently()); }));
}

void TestHost::restart() {
  stop();
  start();
}

}  // namespace dorvik::test
