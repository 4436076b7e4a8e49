#include "host/src/lan.h"

#include "host/src/shared/lan.h"
#include "proto/src/pairing.h"

namespace dorvik::host {
namespace {

/// Enough of the node id to make the DNS host name unique.
constexpr std::size_t kNodeIdCharactersInHostName = 16;

}  // namespace

mdns::Registration advertise_lan(std::string_view host_name, std::uint16_t port,
                                 std::string_view node_id_text, const proto::DeviceId& device_id,
                                 bool pairing_enabled) {
  mdns::Registration registration{
      .instance = std::string(host_name),
      .type = std::string(shared::kLanServiceType),
      .host = fmt::format("dorvik-{}.local.", node_id_text.substr(0, kNodeIdCharactersInHostName)),
      .port = port,
      .txt = {fmt::format("{}={}", shared::kLanNodeProperty, node_id_text),
              fmt::format("{}={}", shared::kLanDeviceProperty, proto::uuid_text(device_id))},
  };
  if (pairing_enabled) registration.txt.push_back(fmt::format("{}=1", shared::kLanPairProperty));
  return registration;
}

Result<MdnsAdvertisement> start_mdns_advertiser(std::string_view host_name, std::uint16_t port,
                                                std::string_view node_id_text,
                                                const proto::DeviceId& device_id,
                                                bool pairing_enabled) {
  return mdns::Responder::start(
      advertise_lan(host_name, port, node_id_text, device_id, pairing_enabled));
}

}  // namespace dorvik::host
