// What host and viewer must compute alike to pair by code, and the texts that people compare.
// Safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "proto/src/message.h"

namespace dorvik::proto {

/// A node id in its raw form.
using NodeKey = ByteArray<32>;

/// Binds the viewer to its nonce before it has seen the host's.
Commitment pairing_commitment(const NodeKey& viewer, const Nonce& viewer_nonce);

/// The six digits that both screens show.
std::string pairing_code(const NodeKey& viewer, const NodeKey& host, const Nonce& viewer_nonce,
                         const Nonce& host_nonce);

/// The start of a node id in groups of four: "0123-4567-89AB-CDEF-0123-4567".
std::string fingerprint_text(std::string_view node_id);

/// Upper case, in groups of 8-4-4-4-12.
std::string uuid_text(const DeviceId& id);

}  // namespace dorvik::proto
