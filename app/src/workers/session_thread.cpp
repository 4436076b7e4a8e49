#include "app/src/workers/session_thread.h"

#include <algorithm>

#include <fmt/ranges.h>

#include "app/src/desktop.h"
#include "app/src/surface/decode_thread.h"
#include "app/src/workers/session_routing.h"
#include "base/src/log.h"
#include "base/src/runtime.h"
#include "base/src/thread.h"
#include "host/src/shared/devices.h"
#include "host/src/shared/secret_key.h"
#include "viewer/src/hosts.h"
#include "viewer/src/session/dial.h"
#include "viewer/src/session/runner.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

/// A host on this network answers in milliseconds; one elsewhere is dialled after this.
constexpr auto kLanLookupLimit = 2s;

Result<transport::NodeAddress> read_ticket(std::string_view ticket) {
  auto address = transport::parse_ticket(ticket);
  if (!address) return fail("the host’s ticket is unreadable: {}", address.error());
  return address;
}

Result<transport::NodeAddress> address_of(const Destination& destination, const Path& data_dir) {
  if (destination.invite) return read_ticket(destination.invite->ticket);
  if (destination.pair_by_code) return viewer::parse_node_id(destination.key);
  const auto hosts = viewer::load_paired_hosts_lenient(data_dir);
  const auto host = std::ranges::find(hosts, destination.key, &viewer::PairedHost::node_id);
  if (host == hosts.end()) return fail("This computer hasn’t paired with that one.");
  return read_ticket(host->ticket);
}

viewer::PairingRoad road_to(const Destination& destination) {
  if (destination.invite) return viewer::road::Invite{destination.invite->token};
  if (destination.pair_by_code) return viewer::road::Code{};
  return viewer::road::Plain{};
}

Result<viewer::SessionPlan> plan_session(const Destination& destination, const Path& data_dir) {
  auto host = address_of(destination, data_dir);
  if (!host) return fail(host);
  const auto seed = shared::load_secret_key(data_dir);
  if (!seed) return fail(seed);
  const auto device_id = shared::load_device_id(data_dir);
  if (!device_id) return fail(device_id);
  return viewer::SessionPlan{.secret_key = transport::SecretKey(*seed),
                             .device_name = device_name(),
                             .device_id = *device_id,
                             .host = std::move(*host),
                             .road = road_to(destination)};
}

viewer::SessionOutcome find_and_run(viewer::SessionPlan plan,
                                    Receiver<viewer::SessionCommand> commands,
                                    SessionRouter router) {
  const std::string key = to_text(plan.host.id);
  // An invite's addresses are minutes old at most; a stored ticket's may have changed long ago.
  if (!std::holds_alternative<viewer::road::Invite>(plan.road)) {
    const auto found = viewer::find_lan_host(key, kLanLookupLimit);
    plan.host.direct.insert(found.begin(), found.end());
  }
  kLog.info("dialing {}", key,
            field("addrs", fmt::format("[{}]", fmt::join(plan.host.direct, ", "))));

  auto runtime = Runtime::create();
  if (!runtime) return std::unexpected(viewer::error::Unreachable{runtime.error().text});
  return runtime->block_on(
      viewer::run_session(std::move(plan), std::move(commands), std::move(router)));
}

/// What the thread owns.
struct SessionJob {
  SessionId id;
  viewer::SessionPlan plan;
  Receiver<viewer::SessionCommand> commands;
  Sender<VideoPacket> packets;
  EventProxy proxy;
  Sender<std::monostate> running;
};

void session_thread(SessionJob job) {
  SessionRouter router(std::move(job.packets), job.proxy, job.id);
  auto outcome = find_and_run(std::move(job.plan), std::move(job.commands), std::move(router));
  if (outcome) {
    kLog.info("session ended");
  } else {
    kLog.warn("session: {}", outcome.error());
  }
  job.proxy.send(event::SessionEnded{job.id, std::move(outcome)});
}

}  // namespace

Result<SessionHandle> start_session_thread(const Path& data_dir, const Destination& destination,
                                           SessionId id, EventProxy proxy,
                                           std::shared_ptr<FrameSlot> frame_slot) {
  auto plan = plan_session(destination, data_dir);
  if (!plan) return fail(plan);
  auto [commands, command_queue] = make_channel<viewer::SessionCommand>();
  auto [running, finished] = make_channel<std::monostate>();
  SessionJob job{
      .id = id,
      .plan = std::move(*plan),
      .commands = std::move(command_queue),
      .packets = start_session_decode_thread(std::move(frame_slot), WeakSender(commands)),
      .proxy = std::move(proxy),
      .running = std::move(running)};
  const auto started = start_detached_thread(
      "session", [job = std::move(job)]() mutable { session_thread(std::move(job)); });
  if (!started) return fail(started);
  return SessionHandle{std::move(commands), std::move(finished)};
}

}  // namespace dorvik::app
