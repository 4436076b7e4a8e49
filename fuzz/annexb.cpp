// H.264 byte streams, from an encoder, a host or a file.
#include "host/src/shared/annexb.h"

#include "fuzz/fuzzer.h"

namespace dorvik::fuzz {
namespace {

using Units = std::vector<std::string_view>;

constexpr std::string_view kStartCode("\0\0\1", 3);
constexpr std::string_view kParameterSets("\0\0\1\x67\x42\0\0\1\x68\xce", 10);
constexpr int kDelimiter = 9;

Units units_of(ByteView stream) {
  Units units;
  for (const ByteView unit : shared::nal_unit_offsets(stream)) units.push_back(chars_of(unit));
  return units;
}

/// The slow and obvious way.
Units expected_units(std::string_view stream) {
  Units units;
  for (std::size_t code = stream.find(kStartCode); code != stream.npos;) {
    const std::size_t start = code + kStartCode.size();
    code = stream.find(kStartCode, start);
    std::string_view unit = stream.substr(start, code - start);
    while (unit.ends_with('\0')) unit.remove_suffix(1);
    if (!unit.empty()) units.push_back(unit);
  }
  return units;
}

void check_access_unit(ByteView packet, Units units) {
  std::erase_if(units, [](std::string_view unit) { return (unit[0] & 0x1F) == kDelimiter; });
  const Bytes plain = shared::to_access_unit(packet, false, bytes_of(kParameterSets));
  check(units_of(plain) == units, "an access unit is its packet without the delimiters");

  const Bytes keyframe = shared::to_access_unit(packet, true, bytes_of(kParameterSets));
  check(shared::has_sps_and_pps(keyframe), "decoding can begin at any keyframe");
  check(chars_of(keyframe).ends_with(chars_of(plain)), "a keyframe only gains parameter sets");
  check(shared::has_idr_slice(keyframe) == shared::has_idr_slice(packet), "and no slice");
}

void check_pictures(ByteView stream, const Units& units) {
  Bytes joined;
  for (const Bytes& picture : shared::split_access_units(stream)) {
    check(shared::begins_with_start_code(picture), "a picture begins with a start code");
    append(joined, picture);
  }
  check(units_of(joined) == units, "cutting a stream into pictures loses nothing");
}

}  // namespace

void run(ByteView input) {
  const Units units = units_of(input);
  check(units == expected_units(chars_of(input)), "the units lie between the start codes");
  check_access_unit(input, units);
  check_pictures(input, units);
}

}  // namespace dorvik::fuzz
