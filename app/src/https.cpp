#include "app/src/https.h"

#include <algorithm>

#include <curl/curl.h>

#include "base/src/clock.h"
#include "base/src/handle.h"
#include "base/src/os.h"
#include "base/src/text.h"

namespace dorvik::app {
namespace {

constexpr auto kRequestTime = 10s;
constexpr std::size_t kMostUrlsPerRequest = 5;

using HeaderList = Handle<curl_slist, curl_slist_free_all>;

std::size_t collect_body(char* bytes, std::size_t, std::size_t size, void* destination) {
  auto& body = *static_cast<std::string*>(destination);
  if (body.size() + size > kLargestHttpBody) return CURL_WRITEFUNC_ERROR;
  body.append(bytes, size);
  return size;
}

Result<HeaderList> header_list(const std::vector<HttpHeader>& headers) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : headers) {
    // libcurl would send a line break as it is, and with it a header of the value's making.
    if (contains_control(value)) return fail("a control character in the header {}", name);
    lines.push_back(fmt::format("{}: {}", name, value));
  }
  // Without this libcurl would call any other body a form.
  if (std::ranges::count(headers, "Content-Type", &HttpHeader::name) == 0) {
    lines.emplace_back("Content-Type:");
  }
  HeaderList list;
  for (const auto& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (!longer) return os_failure(ENOMEM);
    if (!list) list.reset(longer);
  }
  return list;
}

std::vector<HttpHeader> received_headers(CURL* transfer) {
  std::vector<HttpHeader> headers;
  for (curl_header* header = nullptr;
       (header = curl_easy_nextheader(transfer, CURLH_HEADER, -1, header));) {
    headers.push_back({to_ascii_lower(header->name), header->value});
  }
  return headers;
}

/// One request and its answer, redirect or not.
Result<HttpAnswer> exchange(const Url& url, const HttpRequest& request,
                            const std::optional<std::string>& ca_file, Instant deadline) {
  const auto headers = header_list(request.headers);
  if (!headers) return fail(headers);
  HttpAnswer answer;
  const Handle<CURL, curl_easy_cleanup> transfer(curl_easy_init());
  if (!transfer) return os_failure(ENOMEM);

  CURLcode outcome = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (outcome == CURLE_OK) outcome = curl_easy_setopt(transfer.get(), option, value);
  };
  set(CURLOPT_URL, url.text.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
  set(CURLOPT_TIMEOUT_MS, std::max<long>((deadline - Clock::now()) / 1ms, 1));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_QUICK_EXIT, 1L);  // A name lookup that outlasts the time limit is not waited for.
  set(CURLOPT_HTTPHEADER, headers->get());
  set(CURLOPT_WRITEFUNCTION, collect_body);
  set(CURLOPT_WRITEDATA, &answer.body);
  if (ca_file) {
    set(CURLOPT_CAINFO, ca_file->c_str());
    set(CURLOPT_CAPATH, nullptr);
  }
  if (request.body) {
    set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body->size()));
    set(CURLOPT_POSTFIELDS, request.body->c_str());
  }

  if (outcome == CURLE_OK) outcome = curl_easy_perform(transfer.get());
  if (outcome == CURLE_WRITE_ERROR) return fail(kHttpBodyTooLarge, "the answer is too large");
  if (outcome != CURLE_OK) return fail("{}", curl_easy_strerror(outcome));
  curl_easy_getinfo(transfer.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  answer.headers = received_headers(transfer.get());
  return answer;
}

bool repeats_request(long status) { return status == 307 || status == 308; }

std::optional<std::string> redirect_location(const HttpAnswer& answer) {
  const bool redirects =
      (answer.status >= 301 && answer.status <= 303) || repeats_request(answer.status);
  const auto location = std::ranges::find(answer.headers, "location", &HttpHeader::name);
  if (!redirects || location == answer.headers.end()) return std::nullopt;
  return location->value;
}

}  // namespace

Result<HttpClient> build_http_client() {
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) return fail("{}", curl_easy_strerror(started));
  auto ca_file = env_bytes("SSL_CERT_FILE");
  return HttpClient(ca_file == "" ? std::nullopt : std::move(ca_file));
}

bool same_origin_redirects(const Url& target, const std::vector<Url>& visited) {
  const Url& first = visited.front();
  return visited.size() < kMostUrlsPerRequest && target.scheme == first.scheme &&
         target.host == first.host && target.port == first.port;
}

Result<HttpAnswer> HttpClient::send(HttpRequest request) const {
  const Instant deadline = Clock::now() + kRequestTime;
  auto url = parse_url(request.url);
  if (!url) return fail(url);
  if (url->scheme != "https") return fail("the URL is not https");

  for (std::vector visited{*url};; visited.push_back(*url)) {
    auto answer = exchange(*url, request, ca_file_, deadline);
    const auto location = answer ? redirect_location(*answer) : std::nullopt;
    if (!location) return answer;
    url = resolve_url(*url, *location);
    if (!url || !same_origin_redirects(*url, visited)) return fail("a redirect to another site");
    if (!repeats_request(answer->status)) {
      request.body.reset();
      std::erase_if(request.headers,
                    [](const auto& header) { return header.name == "Content-Type"; });
    }
  }
}

}  // namespace dorvik::app
