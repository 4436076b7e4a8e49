// The host's half of agreeing on a pairing code. The viewer commits to its nonce before it sees
// the host's, so neither side, nor anyone between them, can choose the code.
#pragma once

#include <optional>
#include <string>

#include "proto/src/pairing.h"

namespace dorvik::host {

struct PairRequestState {
  proto::NodeKey viewer_key{};
  proto::NodeKey host_key{};
  proto::Commitment commitment{};
  proto::Nonce host_nonce{};

  /// The code to show. Nothing unless this is the nonce that the viewer committed to.
  std::optional<std::string> open_commitment(const proto::Nonce& viewer_nonce) const {
    if (proto::pairing_commitment(viewer_key, viewer_nonce) != commitment) return std::nullopt;
    return proto::pairing_code(viewer_key, host_key, viewer_nonce, host_nonce);
  }
};

}  // namespace dorvik::host
