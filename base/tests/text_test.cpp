#include "base/src/text.h"

#include "base/src/address.h"
#include "base/src/bytes.h"
#include "base/src/url.h"
#include "base/tests/support/support.h"

namespace dorvik {
namespace {

using namespace std::string_view_literals;
using test::must;

TEST(Text, RefusesWhatIsNotUtf8) {
  for (const auto good : {""sv, "a\0b"sv, "日本語"sv, "\U0010FFFF"sv}) EXPECT_TRUE(is_utf8(good));
  for (const auto bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE6\x97", "\x80"}) {
    EXPECT_FALSE(is_utf8(bad)) << hex_text(bytes_of(bad));
  }
  EXPECT_EQ(utf8_lossy("a\xFFz"), "a\uFFFDz");
}

TEST(Text, FollowsUnicodeWhateverTheLocale) {
  EXPECT_EQ(trim("\u3000\u0085 a b\u00A0\r\n"), "a b");
  EXPECT_EQ(trim(" \t"), "");
  EXPECT_EQ(trim("\u200B"), "\u200B");
  EXPECT_EQ(to_lower("ÉİI"), "éi\u0307i");
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(first_characters("日本語", 2), "日本");
}

TEST(Text, ParsesOnlyPlainUnsignedNumbers) {
  EXPECT_EQ(parse_unsigned<std::uint16_t>("+065535"), 65535);
  for (const auto bad : {"", "+", "++1", "-0", " 1", "1 ", "1.0", "65536"}) {
    EXPECT_FALSE(parse_unsigned<std::uint16_t>(bad)) << bad;
  }
}

TEST(Bytes, TextFormsAreStrict) {
  EXPECT_EQ(hex_text(Bytes{0xAB, 0x01}), "ab01");
  EXPECT_EQ(parse_hex("Ab01"), (Bytes{0xAB, 0x01}));
  for (const auto bad : {"a", "0g", "+1"}) EXPECT_FALSE(parse_hex(bad)) << bad;

  EXPECT_EQ(parse_base64("+/8="), (Bytes{0xFB, 0xFF}));
  EXPECT_EQ(parse_base64(""), Bytes{});
  for (const auto bad : {"+/8"sv, "+/9="sv, "-_8="sv, "+/8=\n"sv, "+/8=\0"sv, "="sv}) {
    EXPECT_FALSE(parse_base64(bad)) << bad;
  }
}

TEST(Url, ComesInItsNormalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://Site.Example:443", "https://site.example/"},
      {"https://site.example:8443/a/../b%20c?d=%26#e", "https://site.example:8443/b%20c?d=%26#e"},
      {"https://[::1]:1/", "https://[::1]:1/"},
  };
  for (const auto& [given, normal] : cases) EXPECT_EQ(must(parse_url(given)).text, normal);
  EXPECT_FALSE(must(parse_url("https://site.example:443/")).port);
  EXPECT_TRUE(must(parse_url("https://site.example:x@other.example/")).has_credentials);
}

TEST(Url, RefusesWhatBrowsersWouldReadDifferently) {
  for (const auto bad :
       {"site.example"sv, "https://"sv, "https:///a"sv, "https://a b/"sv, "https://a\\.b/"sv,
        "https://a:99999/"sv, "https://a/\0b"sv, "https://a%0D%0Ab/"sv, "https://a%3Ab/"sv}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

TEST(SocketAddress, NeedsALiteralAddressAndAPort) {
  for (const auto good : {"192.0.2.1:0", "[2001:db8::1]:65535"}) {
    EXPECT_EQ(to_text(must(parse_socket_address(good))), good);
  }
  for (const auto bad : {"192.0.2.1", "localhost:1", "::1:1", "[192.0.2.1]:1", "192.0.2.1:+1",
                         "192.0.2.1:65536", ":1"}) {
    EXPECT_FALSE(parse_socket_address(bad)) << bad;
  }
}

}  // namespace
}  // namespace dorvik
