#include "relay/tests/support/test_relay.h"

#include "base/tests/support/background_runtime.h"
#include "relay/src/server.h"

namespace dorvik::test {

RelayCertificate::RelayCertificate(const std::vector<std::string>& hosts)
    : trusted_("SSL_CERT_FILE", certificate_file()) {
  std::string profile = "cn = test relay\nexpiration_days = 1\ntls_www_server\nsigning_key\n";
  for (const std::string& host : hosts) {
    boost::system::error_code is_a_name;
    asio::ip::make_address(host, is_a_name);
    profile += fmt::format("{} = {}\n", is_a_name ? "dns_name" : "ip_address", host);
  }
  write_text(folder_ / "profile", profile);
  shell(fmt::format(R"(
      cd '{}'; exec 2>&1
      certtool --generate-privkey --key-type ecdsa --outfile key.pem
      certtool --generate-self-signed --load-privkey key.pem --template profile \
        --outfile certificate.pem)",
                    folder_.path().string()));
}

struct TestRelay::Running {
  BackgroundRuntime runtime;
  std::optional<relay::Listener> listener;

  explicit Running(const relay::ServerOptions& options) {
    runtime.run([&] { listener.emplace(must(relay::start_server(runtime.executor(), options))); });
  }
  ~Running() {
    runtime.run([this] { listener.reset(); });
  }
};

TestRelay::TestRelay(const RelayCertificate& certificate, const SocketAddress& listen,
                     const relay::Limits& limits)
    : running_(std::make_unique<Running>(relay::ServerOptions{
          listen, certificate.certificate_file(), certificate.key_file(), limits})) {}

TestRelay::~TestRelay() = default;

const SocketAddress& TestRelay::address() const { return running_->listener->address(); }

Url TestRelay::url() const { return must(parse_url(fmt::format("https://{}", address()))); }

}  // namespace dorvik::test
