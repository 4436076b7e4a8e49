// The start of every test that talks to a host over real QUIC.
#pragma once

#include <algorithm>
#include <memory>

#include "host/tests/support/scripted_peer.h"
#include "host/tests/support/test_host.h"
#include "host/tests/support/viewer_messages.h"

namespace dorvik::test {

class QuicTest : public testing::Test {
 protected:
  /// Dials as a device that has paired before.
  static std::unique_ptr<ScriptedPeer> approved(TestHost& host, PeerOptions options = {}) {
    host.approve(options.key.node_id());
    return std::make_unique<ScriptedPeer>(host.address(), options);
  }

  static void expect_admission(ScriptedPeer& peer) {
    peer.expect<proto::DisplayList>();
    peer.expect<proto::HostInfo>();
  }

  static void greet(ScriptedPeer& peer, const std::string& name = "Tablet") {
    peer.send(hello(name));
    peer.expect<proto::Hello>();
    expect_admission(peer);
  }

  /// Whether the session is still there. All that was sent before has been handled by then.
  static bool answers_ping(ScriptedPeer& peer) {
    peer.send(proto::Ping{.nonce = 5, .sent_micros = 6});
    const auto answer = peer.receive();
    const auto* pong = answer ? std::get_if<proto::Pong>(&*answer) : nullptr;
    return pong && pong->nonce == 5 && pong->sent_micros == 6 && pong->reply_micros > 0;
  }

  /// Waits until the host has logged `text` that often.
  bool logs(std::string_view text, std::size_t times = 1) const {
    return eventually([&] { return times_logged(text) >= times; });
  }

  std::size_t times_logged(std::string_view text) const {
    const std::string log = log_.text();
    std::size_t times = 0;
    for (auto at = log.find(text); at != log.npos; at = log.find(text, at + 1)) ++times;
    return times;
  }

 private:
  LogCapture log_;
};

}  // namespace dorvik::test
