#include "host/src/shared/annexb.h"

#include <algorithm>
#include <string_view>

namespace dorvik::shared {
namespace {

constexpr std::string_view kLongStartCode("\0\0\0\1", 4);
constexpr std::string_view kStartCode = kLongStartCode.substr(1);

enum NalType { kSlice = 1, kIdrSlice = 5, kSps = 7, kPps = 8, kDelimiter = 9 };

int type_of(ByteView unit) { return unit.front() & 0x1F; }

bool is_slice(ByteView unit) { return type_of(unit) >= kSlice && type_of(unit) <= kIdrSlice; }

/// A slice header opens with the number of its first macroblock, and 0 is coded as one set bit.
bool is_first_slice(ByteView slice) { return slice.size() > 1 && (slice[1] & 0x80) != 0; }

/// Where the next start code begins, or the end. It looks for the 01, which is rare in coded data.
std::size_t find_start_code(ByteView stream) {
  const std::string_view bytes = chars_of(stream);
  for (auto one = bytes.find('\1', 2); one != bytes.npos; one = bytes.find('\1', one + 1)) {
    if (bytes[one - 2] == 0 && bytes[one - 1] == 0) return one - 2;
  }
  return bytes.size();
}

bool leads_with_parameter_sets(const std::vector<ByteView>& units) {
  const std::span leading(units.begin(), std::ranges::find_if(units, is_slice));
  return std::ranges::count(leading, kSps, type_of) > 0 &&
         std::ranges::count(leading, kPps, type_of) > 0;
}

void append_unit(Bytes& stream, ByteView unit) {
  append(stream, bytes_of(kLongStartCode));
  append(stream, unit);
}

}  // namespace

std::vector<ByteView> nal_unit_offsets(ByteView stream) {
  std::vector<ByteView> units;
  for (std::size_t code = find_start_code(stream); code < stream.size();) {
    stream = stream.subspan(code + kStartCode.size());
    code = find_start_code(stream);
    std::size_t size = code;
    while (size > 0 && stream[size - 1] == 0) --size;
    if (size > 0) units.push_back(stream.first(size));
  }
  return units;
}

bool begins_with_start_code(ByteView stream) {
  return chars_of(stream).starts_with(kStartCode) || chars_of(stream).starts_with(kLongStartCode);
}

bool has_sps_and_pps(ByteView stream) {
  return leads_with_parameter_sets(nal_unit_offsets(stream));
}

bool has_idr_slice(ByteView stream) {
  return std::ranges::count(nal_unit_offsets(stream), kIdrSlice, type_of) > 0;
}

Bytes to_access_unit(ByteView packet, bool is_keyframe, ByteView parameter_sets) {
  constexpr std::size_t kRoomForLongerStartCodes = 32;
  Bytes access_unit;
  access_unit.reserve(packet.size() + parameter_sets.size() + kRoomForLongerStartCodes);

  const std::vector<ByteView> units = nal_unit_offsets(packet);
  if (is_keyframe && !leads_with_parameter_sets(units)) {
    for (const ByteView unit : nal_unit_offsets(parameter_sets)) {
      if (type_of(unit) == kSps || type_of(unit) == kPps) append_unit(access_unit, unit);
    }
  }
  for (const ByteView unit : units) {
    if (type_of(unit) != kDelimiter) append_unit(access_unit, unit);
  }
  return access_unit;
}

std::vector<Bytes> split_access_units(ByteView stream) {
  std::vector<Bytes> pictures;
  bool after_slice = false;
  for (const ByteView unit : nal_unit_offsets(stream)) {
    const bool opens_picture = after_slice && (!is_slice(unit) || is_first_slice(unit));
    if (pictures.empty() || opens_picture) pictures.emplace_back();
    append_unit(pictures.back(), unit);
    after_slice = is_slice(unit);
  }
  return pictures;
}

}  // namespace dorvik::shared
