// A real relay for tests and benchmarks, on a thread of its own. Link `dorvik_test_relay`.
//
//   const RelayCertificate certificate;
//   const TestRelay relay(certificate);
//   options.relays = {relay.url()};
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/src/address.h"
#include "base/src/url.h"
#include "base/tests/support/support.h"
#include "relay/src/limits.h"

namespace dorvik::test {

/// A self-signed certificate, which SSL_CERT_FILE names for as long as it exists.
class RelayCertificate {
 public:
  /// `hosts` are the names and IP addresses that it is good for.
  explicit RelayCertificate(const std::vector<std::string>& hosts = {"127.0.0.1", "::1"});

  Path certificate_file() const { return folder_ / "certificate.pem"; }
  Path key_file() const { return folder_ / "key.pem"; }

 private:
  TempDir folder_;
  ScopedEnv trusted_;
};

/// Listens, in the network namespace of the thread that makes it, until it is dropped. To restart
/// a relay, make another on the same `address()`.
class TestRelay {
 public:
  explicit TestRelay(const RelayCertificate& certificate,
                     const SocketAddress& listen = *parse_socket_address("127.0.0.1:0"),
                     const relay::Limits& limits = {});
  TestRelay(const TestRelay&) = delete;
  ~TestRelay();

  const SocketAddress& address() const;
  Url url() const;

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace dorvik::test
