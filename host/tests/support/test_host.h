// A real host inside the test's process: its endpoint, hub and sessions, on a thread of their own.
#pragma once

#include <optional>
#include <string>

#include "base/tests/support/background_runtime.h"
#include "host/src/net/endpoint.h"
#include "host/tests/support/test_hub.h"

namespace dorvik::test {

class TestHost : public TestHub {
 public:
  explicit TestHost(TestHostOptions options = {});
  ~TestHost();

  transport::NodeAddress address() const { return endpoint_->transport.address(); }
  std::string ticket() const { return host::ticket_text(*endpoint_); }

  /// Opens an invite and gives its link.
  std::string invite_link();

  /// Closes the endpoint, as a host that quits does.
  void stop();
  /// Stops, and starts again from its file with the same key. The port is a new one.
  void restart();

 private:
  void start();

  const transport::SecretKey key_ = must(transport::SecretKey::generate());
  BackgroundRuntime network_;
  std::optional<host::HostEndpoint> endpoint_;
};

}  // namespace dorvik::test
