#include "host/src/shared/annexb.h"

#include "base/tests/support/support.h"

namespace dorvik::shared {
namespace {

using Texts = std::vector<std::string>;

Bytes bytes(std::string hex) {
  std::erase(hex, ' ');
  return test::must(parse_hex(hex));
}

Texts hex_texts(const auto& units) {
  Texts texts;
  for (const auto& unit : units) texts.push_back(hex_text(unit));
  return texts;
}

TEST(AnnexB, FindsUnitsWithoutTheirStartCodesAndTrailingZeros) {
  const std::pair<const char*, Texts> cases[] = {
      {"", {}},
      {"0000", {}},
      {"000001", {}},
      {"000001 0000", {}},
      {"000001 000001 65", {"65"}},
      {"000001 67aa 00000001 68bb", {"67aa", "68bb"}},
      {"ff01 0001 000001 650000", {"65"}},
      {"000001 01 000001 0001", {"01", "0001"}},
      {"000001 65 000003 01 000001", {"6500000301"}},
  };
  for (const auto& [stream, units] : cases) {
    EXPECT_EQ(hex_texts(nal_unit_offsets(bytes(stream))), units) << stream;
  }
}

TEST(AnnexB, TellsWhereDecodingCanBegin) {
  const struct {
    const char* stream;
    bool start_code, parameter_sets, idr;
  } cases[] = {
      {"", false, false, false},
      {"00000002", false, false, false},
      {"000001", true, false, false},
      {"ff 000001 25", false, false, true},
      {"00000001 09f0 000001 68bb 000001 67aa 000001 65cc", true, true, true},
      {"000001 65cc 000001 67aa 000001 68bb", true, false, true},
      {"000001 67aa 000001 41cc 000001 68bb", true, false, false},
  };
  for (const auto& [stream, start_code, parameter_sets, idr] : cases) {
    EXPECT_EQ(begins_with_start_code(bytes(stream)), start_code) << stream;
    EXPECT_EQ(has_sps_and_pps(bytes(stream)), parameter_sets) << stream;
    EXPECT_EQ(has_idr_slice(bytes(stream)), idr) << stream;
  }
}

TEST(AnnexB, AnAccessUnitHasNoDelimiterAndAKeyframeItsParameterSets) {
  const Bytes sets = bytes("000001 6711 000001 06ee 000001 6822");
  EXPECT_EQ(to_access_unit(bytes("000001 0910 000001 41cc"), false, sets), bytes("00000001 41cc"));
  EXPECT_EQ(to_access_unit(bytes("000001 65cc"), true, sets),
            bytes("00000001 6711 00000001 6822 00000001 65cc"));
  EXPECT_EQ(to_access_unit(bytes("000001 65cc"), true, {}), bytes("00000001 65cc"));
  EXPECT_EQ(to_access_unit(bytes("000001 67aa 000001 68bb 000001 65cc"), true, sets),
            bytes("00000001 67aa 00000001 68bb 00000001 65cc"));
}

TEST(AnnexB, SplitsARecordingIntoPictures) {
  const Bytes recording = bytes(
      "000001 67aa 000001 68bb 000001 6588 000001 6508 000001 4188 000001 41 000001 06ee "
      "000001 4188");
  const std::vector pictures = {bytes("00000001 67aa 00000001 68bb 00000001 6588 00000001 6508"),
                                bytes("00000001 4188 00000001 41"),
                                bytes("00000001 06ee 00000001 4188")};
  EXPECT_EQ(hex_texts(split_access_units(recording)), hex_texts(pictures));
  EXPECT_TRUE(split_access_units({}).empty());
}

}  // namespace
}  // namespace dorvik::shared
