#include "relay/src/server.h"

#include <map>

#include <sys/resource.h>

#include "base/src/crypto.h"
#include "base/src/log.h"
#include "base/src/scope_exit.h"
#include "transport/src/relay/pipe.h"

namespace dorvik::relay {
namespace {

using transport::NodeId;
using transport::RelayPacket;
using transport::RelayPipe;

const Logger kLog("dorvik_relay");

Task<Result<NodeId>> identify(RelayPipe& pipe) {
  const auto binding = co_await pipe.accept();
  if (!binding) co_return fail(binding);
  const auto nonce = random_32_bytes();
  if (!nonce) co_return fail(nonce);

  const transport::RelayChallenge challenge{*nonce};
  pipe.send(challenge);
  const auto proof = co_await pipe.expect<transport::RelayProof>();
  if (!proof) co_return fail(proof);
  if (!verify_relay_proof(*proof, challenge, *binding)) co_return fail("false proof of a node id");
  co_return proof->node;
}

class Server {
 public:
  Server(transport::RelayTls tls, const Limits& limits) : tls_(std::move(tls)), limits_(limits) {}

  static Task<> serve(std::shared_ptr<Server> self, Fd socket, IpAddress from) {
    const Error reason = co_await self->admit_and_serve(std::move(socket), source_network(from));
    kLog.debug("connection ended: {}", reason, field("from", from.to_string()));
  }

 private:
  /// Ends only with the reason why the connection is over.
  Task<Error> admit_and_serve(Fd socket, IpAddress source) {
    ++connections_;
    const std::size_t from_source = ++connections_by_source_[source];
    const ScopeExit uncount([this, &source] {
      --connections_;
      if (--connections_by_source_[source] == 0) connections_by_source_.erase(source);
    });
    if (connections_ > limits_.connections || from_source > limits_.connections_per_source) {
      co_return Error{"too many connections"};
    }

    const Executor executor = co_await asio::this_coro::executor;
    auto pipe =
        RelayPipe::open(executor, std::move(socket), tls_, Clock::now() + limits_.handshake);
    if (!pipe) co_return pipe.error();
    const auto node = co_await identify(*pipe);
    if (!node) co_return node.error();

    enter(*node, *pipe);
    const ScopeExit leaving([&] { leave(*node, *pipe); });
    pipe->send(transport::RelayWelcome{});
    co_return co_await forward_packets(*node, *pipe);
  }

  Task<Error> forward_packets(const NodeId& sender, RelayPipe& pipe) {
    while (true) {
      pipe.put_off_deadline(Clock::now() + limits_.silence);
      const auto frame = co_await pipe.receive();
      if (!frame) co_return frame.error();
      if (const auto* packet = std::get_if<RelayPacket>(&*frame)) {
        forward(sender, *packet);
      } else if (std::holds_alternative<transport::RelayKeepAlive>(*frame)) {
        pipe.send(*frame);
      } else {
        co_return Error{"relay frame out of turn"};
      }
    }
  }

  /// To every connection of the receiver: only QUIC can tell which of them the packet is for.
  void forward(const NodeId& sender, const RelayPacket& packet) {
    const auto receiver = pipes_.find(packet.peer);
    if (receiver == pipes_.end()) return;
    for (RelayPipe* pipe : receiver->second) pipe->send(RelayPacket{sender, packet.payload});
  }

  void enter(const NodeId& node, RelayPipe& pipe) {
    auto& pipes = pipes_[node];
    pipes.push_back(&pipe);
    if (pipes.size() <= limits_.connections_per_node) return;
    pipes.front()->close("replaced by a newer connection");
    pipes.erase(pipes.begin());
  }

  void leave(const NodeId& node, RelayPipe& pipe) {
    auto& pipes = pipes_[node];
    std::erase(pipes, &pipe);
    if (pipes.empty()) pipes_.erase(node);
  }

  const transport::RelayTls tls_;
  const Limits limits_;
  std::size_t connections_ = 0;
  std::map<IpAddress, std::size_t> connections_by_source_;
  /// Oldest first. Each pipe belongs to the task that serves it.
  std::map<NodeId, std::vector<RelayPipe*>> pipes_;
};

}  // namespace

Result<Listener> start_server(const Executor& executor, const ServerOptions& options) {
  const auto tls = transport::RelayTls::for_server(options.certificate, options.key);
  if (!tls) return fail(tls);
  const auto server = std::make_shared<Server>(*tls, options.limits);
  return Listener::open(executor, options.listen, [=](Fd socket, const IpAddress& from) {
    spawn(executor, Server::serve(server, std::move(socket), from));
  });
}

void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace dorvik::relay
