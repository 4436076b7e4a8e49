// The one way the app makes a web request. Safe on any thread; a request blocks it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.h"
#include "base/src/url.h"

namespace dorvik::app {

/// No answer that the app asks for is anywhere near this large.
inline constexpr std::size_t kLargestHttpBody = 64 * 1024;
/// The `Error::kind` of an answer with a larger body.
inline constexpr std::errc kHttpBodyTooLarge = std::errc::file_too_large;

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  /// A POST if there is one, even an empty one; otherwise a GET.
  std::optional<std::string> body;
};

struct HttpAnswer {
  long status = 0;
  /// With their names in lower case.
  std::vector<HttpHeader> headers;
  std::string body;
};

/// Speaks only https, to servers whose certificate and name check out, for at most 10 seconds a
/// request. It trusts the system's CA certificates, or those in the file that SSL_CERT_FILE names.
class HttpClient {
 public:
  Result<HttpAnswer> send(HttpRequest request) const;

 private:
  friend Result<HttpClient> build_http_client();
  explicit HttpClient(std::optional<std::string> ca_file) : ca_file_(std::move(ca_file)) {}

  std::optional<std::string> ca_file_;
};

Result<HttpClient> build_http_client();

/// Whether to follow a redirect. `visited` starts with the requested URL. Requests carry tokens,
/// so they never leave its origin.
bool same_origin_redirects(const Url& target, const std::vector<Url>& visited);

}  // namespace dorvik::app
