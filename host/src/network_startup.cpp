#include "host/src/network_startup.h"

#include <utility>

#include "base/src/log.h"
#include "host/src/capture_linux/capture_loop.h"
#include "host/src/shared/network.h"
#include "host/src/shared/secret_key.h"
#include "host/src/shared/store.h"
#include "host/src/this_computer.h"
#include "host/src/x11/display_list.h"
#include "proto/src/pairing.h"

namespace dorvik::host {
namespace {

const Logger kLog("dorvik_host::linux_main");

/// Without an advertisement the host can still be reached by its ticket.
std::optional<MdnsAdvertisement> advertise_on_lan(const HostEndpoint& endpoint,
                                                  const HostProfile& host) {
  const auto port = first_ipv4_port(endpoint);
  if (!port) {
    kLog.error("the endpoint has no IPv4 socket to advertise");
    return std::nullopt;
  }
  auto advertisement = start_mdns_advertiser(host.name, *port, to_text(host.node_id),
                                             host.device_id, host.pairing_requests_enabled);
  if (!advertisement) {
    kLog.error("Bonjour: {}", advertisement.error());
    return std::nullopt;
  }
  kLog.info("advertising {}", shared::kLanServiceType, field("port", *port));
  return std::move(*advertisement);
}

/// The part of the start-up that cannot fail.
NetworkParts assemble(NetworkStartup startup, HostEndpoint endpoint, const Path& data_dir,
                      const proto::DeviceId& device_id, shared::ApprovedStore approved) {
  CaptureOptions capture{.encoders = encoder_from_env(), .dump_path = startup.dump_path};
  auto [capturing, captures] = make_channel<std::monostate>();
  auto runner = [run = capture_runner(std::move(capture)),
                 held = std::move(capturing)](CaptureJob& job) { run(job); };
  InputThread input_thread = start_input_thread();
  Desktop desktop{.list_displays = list_displays,
                  .capture_runner = std::move(runner),
                  .input_sink = input_thread.input_sink()};
  HostProfile profile{
      .name = read_host_name(),
      .info = read_os_version(),
      .device_id = device_id,
      .node_id = endpoint.transport.id(),
      .ticket_text = [endpoint] { return ticket_text(endpoint); },
      .is_remote_address = shared::is_remote_address,
      .pairing_requests_enabled = shared::pair_requests_allowed(data_dir) && startup.has_window};
  auto advertisement = advertise_on_lan(endpoint, profile);
  auto hub = std::make_shared<HostHub>(std::move(profile), std::move(desktop), std::move(approved),
                                       endpoint.limits, std::move(startup.window));
  return {std::move(input_thread), std::move(endpoint), std::move(hub), std::move(advertisement),
          std::move(captures)};
}

}  // namespace

Task<Result<NetworkParts>> run_network(NetworkStartup startup) {
  const auto data_dir = shared::host_data_dir();
  if (!data_dir) co_return fail(data_dir);
  shared::remove_leftover_writes(*data_dir);
  // This may block on the keyring, which holds up nothing: no other task has started yet.
  const auto seed = shared::load_secret_key(*data_dir);
  if (!seed) co_return fail(seed);
  const auto device_id = shared::load_device_id(*data_dir);
  if (!device_id) co_return fail(device_id);
  shared::ApprovedStore approved = shared::load_approved_devices(*data_dir);

  EndpointSetup setup{.secret_key = transport::SecretKey(*seed),
                      .relays = shared::relay_mode(),
                      .bind_address = startup.bind,
                      .advertised = startup.advertise};
  auto endpoint = co_await bind_endpoint(std::move(setup));
  if (!endpoint) co_return fail(endpoint);
  kLog.info("listening", field("node", endpoint->transport.id()),
            field("device", proto::uuid_text(*device_id)),
            field("approved", approved.devices().size()), field("ticket", ticket_text(*endpoint)));

  co_return assemble(std::move(startup), std::move(*endpoint), *data_dir, *device_id,
                     std::move(approved));
}

}  // namespace dorvik::host
