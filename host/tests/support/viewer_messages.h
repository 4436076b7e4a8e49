// What the tests of the sessions have their viewers say.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "proto/src/message.h"
#include "proto/src/pairing.h"
#include "transport/src/identity.h"

namespace dorvik::test {

inline constexpr proto::Key kKeyDown{.code = 4, .is_down = true};
inline constexpr proto::Nonce kViewerNonce{7, 7, 7};

inline proto::Hello hello(std::string name = "Tablet", std::uint16_t version = 14) {
  return {.name = std::move(name), .protocol_version = version, .role = proto::Role::Client};
}

inline proto::PairRequest pair_request(const transport::NodeId& viewer) {
  return {proto::pairing_commitment(viewer.bytes, kViewerNonce)};
}

/// One message of each kind; `SelectDisplay` names a display that exists.
inline std::vector<proto::Message> every_message() {
  auto messages = []<std::size_t... Kinds>(std::index_sequence<Kinds...>) {
    return std::vector{proto::Message(std::in_place_index<Kinds>)...};
  }(std::make_index_sequence<std::variant_size_v<proto::Message>>());
  for (proto::Message& message : messages) {
    if (auto* select = std::get_if<proto::SelectDisplay>(&message)) select->id = 1;
  }
  return messages;
}

}  // namespace dorvik::test
