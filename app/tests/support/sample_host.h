// A host that exists only as a pairing link.
#pragma once

#include <cstdint>
#include <string>

#include "proto/src/invite.h"
#include "transport/src/ticket.h"

namespace dorvik::test {

struct SampleHost {
  /// Hosts of different numbers have different keys.
  SampleHost(std::uint8_t number, std::string host_name)
      : address{.id = transport::SecretKey({number}).node_id()}, name(std::move(host_name)) {}

  transport::NodeAddress address;
  std::string name;
  std::string key = to_text(address.id);
  std::string ticket = ticket_text(address);
  std::string token = std::string(32, 'f');
  std::string link = proto::invite_link(ticket, {}, name, token);
};

}  // namespace dorvik::test
