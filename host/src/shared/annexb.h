// H.264 byte streams in Annex B form: NAL units, each behind the start code 00 00 01, which may
// have a further zero in front. Any bytes may be given. Safe on any thread.
#pragma once

#include <vector>

#include "base/src/bytes.h"

namespace dorvik::shared {

/// The NAL units as views into `stream`, without start codes and trailing zeros. None is empty.
std::vector<ByteView> nal_unit_offsets(ByteView stream);

/// True when `stream` begins with a start code of three or four bytes.
bool begins_with_start_code(ByteView stream);

/// True when both parameter sets come before the first slice, so that decoding can begin here.
bool has_sps_and_pps(ByteView stream);

bool has_idr_slice(ByteView stream);

/// An encoder's packet as it goes on the wire: without delimiters and with four-byte start codes.
/// A keyframe that lacks its SPS or PPS gets those of `parameter_sets` in front.
Bytes to_access_unit(ByteView packet, bool is_keyframe, ByteView parameter_sets);

/// Cuts a recorded stream into its pictures, with four-byte start codes.
std::vector<Bytes> split_access_units(ByteView stream);

}  // namespace dorvik::shared
