#include "mdns/src/browser.h"

#include <poll.h>

#include "base/src/log.h"

namespace dorvik::mdns {
namespace {

const Logger kLog("dorvik_mdns::browser");

/// Four of the longest names still fit one packet on any link.
constexpr std::size_t kQuestionsPerQuery = 4;

int milliseconds_until(Instant deadline) {
  const auto left = std::clamp<Duration>(deadline - Clock::now(), 0s, 24h);
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

Result<Browser> Browser::start() {
  auto network = NetworkWatch::open();
  if (!network) return fail(network);
  auto stop = StopSignal::create();
  if (!stop) return fail(stop);
  return Browser(std::move(*network), std::move(*stop));
}

Result<> Browser::browse(std::string_view type) {
  directory_.emplace(type);
  return open_sockets();
}

std::optional<BrowseEvent> Browser::next(Instant deadline) {
  if (!directory_) return std::nullopt;
  while (events_.empty()) {
    ask(directory_->advance(Clock::now()));
    queue_changes();
    if (!events_.empty()) break;
    if (Clock::now() >= deadline || !listen(std::min(deadline, directory_->next_deadline()))) {
      return std::nullopt;
    }
  }
  std::optional event(std::move(events_.front()));
  events_.pop_front();
  return event;
}

Result<> Browser::open_sockets() {
  sockets_.clear();
  std::set<std::pair<unsigned, bool>> links;
  std::set<unsigned> interfaces;
  Result<> outcome;
  for (const InterfaceAddress& address : network_.addresses()) {
    if (!links.emplace(address.index, address.ip.is_v4()).second) continue;
    interfaces.insert(address.index);
    for (const auto kind : {QuerySocket::Kind::OneShot, QuerySocket::Kind::Group}) {
      if (auto socket = QuerySocket::open(address, kind)) {
        sockets_.push_back(std::move(*socket));
      } else {
        outcome = fail("{}: {}", address.name, socket.error());
        kLog.debug("cannot browse on {}", outcome.error());
      }
    }
  }
  directory_->network_changed(interfaces);
  return sockets_.empty() ? outcome : Result<>();
}

void Browser::ask(std::span<const Question> questions) const {
  while (!questions.empty()) {
    const std::size_t count = std::min(questions.size(), kQuestionsPerQuery);
    const Bytes query = write_query(questions.first(count));
    for (const QuerySocket& socket : sockets_) socket.send(query);
    questions = questions.subspan(count);
  }
}

void Browser::queue_changes() {
  const Services before = std::exchange(reported_, directory_->services());
  for (const auto& [name, service] : before) {
    if (!reported_.contains(name)) events_.emplace_back(ServiceRemoved{name});
  }
  for (const auto& [name, service] : reported_) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != service) {
      events_.emplace_back(ServiceResolved{service});
    }
  }
}

bool Browser::listen(Instant deadline) {
  std::vector<pollfd> sources;
  sources.reserve(sockets_.size() + 2);
  for (const QuerySocket& socket : sockets_) sources.push_back({socket.descriptor(), POLLIN});
  sources.push_back({network_.descriptor(), POLLIN});
  sources.push_back({stop_.descriptor(), POLLIN});
  if (poll(sources.data(), sources.size(), milliseconds_until(deadline)) <= 0) return true;
  if (sources.back().revents) return false;

  for (std::size_t index = 0; index < sockets_.size(); ++index) {
    if (!sources[index].revents) continue;
    if (const auto packet = sockets_[index].receive()) {
      directory_->learn(read_reply(*packet), sockets_[index].interface(), Clock::now());
    }
  }
  // A network that cannot be used now is tried again at the next change.
  if (sources[sockets_.size()].revents && network_.refresh()) std::ignore = open_sockets();
  return true;
}

}  // namespace dorvik::mdns
