#include "app/src/https.h"

#include "app/src/update.h"
#include "app/tests/support/web_service.h"
#include "proto/src/build_settings.h"

namespace dorvik::app {
namespace {

using test::failure_of;
using test::must;
using testing::HasSubstr;

class Https : public testing::Test {
 protected:
  static Result<HttpAnswer> get(const std::string& url) {
    return must(build_http_client()).send({url});
  }
  std::string url_with(std::string_view start) const {
    return fmt::format("{}{}", start, service_.url().substr(service_.url().rfind(':')));
  }

  test::WebService service_;
};

TEST_F(Https, SendsNothingToAServerItCannotTrust) {
  EXPECT_THAT(failure_of(get(url_with("https://localhost") + "/misnamed")),
              HasSubstr("certificate"));
  EXPECT_EQ(failure_of(get(url_with("http://127.0.0.1") + "/plain")), "the URL is not https");
  {
    const test::ScopedEnv system_only("SSL_CERT_FILE", std::nullopt);
    EXPECT_THAT(failure_of(get(service_.url() + "/untrusted")), HasSubstr("certificate"));
  }
  EXPECT_FALSE(must(build_http_client()).send({service_.url(), {{"A", "b\r\nForged: c"}}}));

  service_.answer(200, "hello");
  EXPECT_EQ(must(get(service_.url() + "/good")).body, "hello");
  EXPECT_EQ(service_.next_request(), "GET /good {} ");
}

TEST_F(Https, FollowsFourRedirectsWithinItsOrigin) {
  for (const int status : {307, 308, 303, 301}) service_.answer(status, "", {{"Location", "next"}});
  service_.answer(200, "there");
  const HttpRequest post{service_.url() + "/a/b", {{"Content-Type", "text/plain"}}, "body"};
  EXPECT_EQ(must(must(build_http_client()).send(post)).body, "there");
  service_.next_request();
  service_.next_request();
  EXPECT_EQ(service_.next_request(), R"(POST /a/next {"content-type":"text/plain"} body)");
  EXPECT_EQ(service_.next_request(), "GET /a/next {} ");

  for (int i = 0; i < 5; ++i) service_.answer(302, "", {{"Location", service_.url()}});
  EXPECT_EQ(failure_of(get(service_.url())), "a redirect to another site");
}

TEST_F(Https, FollowsNoRedirectToAnotherOrigin) {
  for (const std::string& target :
       {url_with("https://localhost"), url_with("http://127.0.0.1"), {"https://127.0.0.1:1"}}) {
    service_.answer(307, "", {{"Location", target}});
    EXPECT_EQ(failure_of(get(service_.url())), "a redirect to another site") << target;
  }
}

TEST_F(Https, GivesUpOnATrickledBody) {
  service_.answer(200, std::string(1000, 'x'), {}, 0.5);
  EXPECT_EQ(failure_of(get(service_.url())), "Timeout was reached");
}

TEST_F(Https, AManifestMustBeASmallSuccessfulAnswer) {
  const struct {
    int status;
    std::size_t size;
    const char* failure;
  } cases[] = {{200, 65536, "no failure"},
               {200, 65537, "the manifest is over 64 KiB"},
               {404, 2, "HTTP 404"}};
  for (const auto& [status, size, failure] : cases) {
    service_.answer(status, std::string(size, ' '));
    EXPECT_EQ(failure_of(fetch_manifest(must(build_http_client()), service_.url())), failure);
  }
}

std::optional<UpdateAvailable> check(std::string_view version, std::string_view url_pattern) {
  const std::string url = fmt::format(fmt::runtime(url_pattern), proto::kBuildSettings.site_host);
  return check_manifest(json_text({{"version", version}, {"url", url}, {"notes", 1}}), "0.1.4");
}

TEST(UpdateCheck, OffersOnlyANewerVersion) {
  for (const auto* newer : {"0.1.5", "0.1.10", "1.0.0", "00.01.05"}) {
    EXPECT_EQ(must(check(newer, "https://{}/")).version, newer);
  }
  for (const auto* other : {"0.1.4", "0.0.9", "1.0", "1.0.0.0", "1.0.0-beta", "v1.0.0", "+1.0.0",
                            " 1.0.0", "1..0", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(check(other, "https://{}/")) << other;
  }
}

TEST(UpdateCheck, LinksOnlyToTheUpdateHost) {
  EXPECT_EQ(must(check("1.0.0", "HTTPS://{}:443/get")).url,
            fmt::format("https://{}/get", proto::kBuildSettings.site_host));
  for (const auto* elsewhere : {"http://{}/", "https://{}.other.example/", "https://{}:8443/",
                                "https://me@{}/", "https://other.example\\@{}/", "//{}/"}) {
    EXPECT_FALSE(check("1.0.0", elsewhere)) << elsewhere;
  }
  EXPECT_FALSE(check_manifest(R"({"version":"1.0.0"})", "0.1.4"));
}

}  // namespace
}  // namespace dorvik::app
