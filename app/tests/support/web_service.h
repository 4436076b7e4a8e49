// The scripted HTTPS server of the end-to-end tests, trusted by this process while it exists.
#pragma once

#include <string>

#include "base/src/json.h"
#include "base/tests/support/support.h"

namespace dorvik::test {

class WebService {
 public:
  const std::string& url() const { return url_; }

  /// Queues the answer to one request, which waits for it if need be.
  void answer(int status, const std::string& body = "", const Json& headers = {},
              double seconds_per_byte = 0) {
    server_.write(json_text({{"status", status},
                             {"body", body},
                             {"headers", headers},
                             {"seconds_per_byte", seconds_per_byte}}) +
                  "\n");
  }

  void answer_with_tokens(std::string_view suffix, std::string_view email) {
    answer(200, json_text({{"access_token", fmt::format("access-{}", suffix)},
                           {"refresh_token", fmt::format("refresh-{}", suffix)},
                           {"expires_in", 3600},
                           {"user", {{"email", email}}}}));
  }

  /// The next request on one line: method, path, the headers that we set ourselves, and body.
  std::string next_request() {
    Json request = must(parse_json(must(server_.read_line())));
    for (const auto* name : {"host", "accept", "content-length"}) request["headers"].erase(name);
    return fmt::format("{} {} {} {}", request.value("method", ""), request.value("path", ""),
                       json_text(request["headers"], KeyOrder::Sorted), request.value("body", ""));
  }

 private:
  TempDir dir_;
  Process server_{
      {"/usr/bin/python3", "-I", DORVIK_SOURCE_DIR "/tests/rig/web_service.py", dir_.path()}};
  std::string url_ = must(server_.read_line());
  ScopedEnv trust_{"SSL_CERT_FILE", must(server_.read_line())};
};

}  // namespace dorvik::test
