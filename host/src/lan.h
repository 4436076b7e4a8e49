// Makes this host findable by the viewers on its network. Safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/src/result.h"
#include "mdns/src/responder.h"
#include "proto/src/message.h"

namespace dorvik::host {

/// Dropping it withdraws the advertisement.
using MdnsAdvertisement = mdns::Responder;

/// What the host tells the network about itself.
mdns::Registration advertise_lan(std::string_view host_name, std::uint16_t port,
                                 std::string_view node_id_text, const proto::DeviceId& device_id,
                                 bool pairing_enabled);

Result<MdnsAdvertisement> start_mdns_advertiser(std::string_view host_name, std::uint16_t port,
                                                std::string_view node_id_text,
                                                const proto::DeviceId& device_id,
                                                bool pairing_enabled);

}  // namespace dorvik::host
