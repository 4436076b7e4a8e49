#include "base/src/json.h"

#include <cmath>

#include "base/tests/support/support.h"

namespace dorvik {
namespace {

using namespace std::string_literals;
using test::failure_of;
using test::must;

TEST(Json, ReadsExactlyOneWellFormedValue) {
  const auto nested = [](int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  for (const auto& good : {" {\"a\":{\"a\":1},\"b\":{\"a\":2}}\r\n"s, nested(128)}) {
    EXPECT_TRUE(parse_json(good)) << good;
  }
  for (const auto& bad : {""s, "{}{}"s, "{}\0x"s, "\uFEFF{}"s, "[1,]"s, "{}//"s, "1e999"s,
                          "\"\xFF\""s, R"("\ud800")"s, R"([{"a":1,"b":{},"\u0061":2}])"s,
                          nested(129), std::string(1'000'000, '[')}) {
    EXPECT_FALSE(parse_json(bad)) << bad.substr(0, 40);
  }
}

TEST(Json, ErrorsDoNotQuoteTheInput) {
  EXPECT_THAT(failure_of(parse_json(R"({"token":"hunter2)")), Not(testing::HasSubstr("hunter2")));
}

TEST(Json, WritesNumbersAndStringsInTheirExactForms) {
  const std::pair<Json, const char*> cases[] = {
      {12.0, "12.0"},
      {0.25, "0.25"},
      {-978307200.0, "-978307200.0"},
      {9e15, "9000000000000000.0"},
      {1e16, "1e16"},
      {-1.25e-5, "-0.0000125"},
      {1.5e-7, "1.5e-7"},
      {NAN, "null"},
      {18446744073709551615ULL, "18446744073709551615"},
      {"\"\\/\b\t\n\f\r\x1F\x7Fé", "\"\\\"\\\\/\\b\\t\\n\\f\\r\\u001f\x7Fé\""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(json_text(value), text);
}

TEST(Json, KeepsOrSortsKeys) {
  const auto text = R"({"b":[{"z":1,"Z":2}],"a":{}})";
  EXPECT_EQ(json_text(must(parse_json(text))), text);
  EXPECT_EQ(json_text(must(parse_json(text)), KeyOrder::Sorted), R"({"a":{},"b":[{"Z":2,"z":1}]})");
}

TEST(JsonRecord, ReportsTheFirstFieldThatIsMissingOrOfTheWrongType) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":0,"note":null,"other":[]})", "no failure"},
      {R"({"flag":1})", "missing field `id`"},
      {R"({"id":1.0})", "invalid type: number, expected an unsigned integer"},
      {R"({"id":-1})", "invalid type: number, expected an unsigned integer"},
      {R"({"id":1,"flag":null})", "invalid type: null, expected a boolean"},
      {R"({"id":1,"note":2})", "invalid type: number, expected a string"},
      {"[]", "invalid type: array, expected struct Sample"},
  };
  for (const auto& [text, failure] : cases) {
    const Json json = must(parse_json(text));
    JsonRecord record(json, "struct Sample");
    record.required<std::uint64_t>("id");
    record.defaulted<bool>("flag");
    EXPECT_EQ(failure_of(record.finish(record.optional<std::string>("note"))), failure);
  }
}

}  // namespace
}  // namespace dorvik
