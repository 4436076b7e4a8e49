#include "host/src/shared/network.h"

#include <algorithm>

#include "base/src/log.h"
#include "base/src/text.h"
#include "proto/src/build_settings.h"

namespace dorvik::shared {
namespace {

const Logger kLog("dorvik_host::network");

std::vector<Url> relay_list() {
  auto urls = parse_relay_urls(proto::kBuildSettings.relay_urls);
  if (!urls) kLog.fatal("DORVIK_RELAY_URLS: {}", urls.error());
  return std::move(*urls);
}

}  // namespace

Result<std::vector<Url>> parse_relay_urls(std::string_view text) {
  std::u32string characters = decode_utf8(text);
  std::ranges::replace_if(characters, is_white_space, U',');
  const std::string with_commas = encode_utf8(characters);

  std::vector<Url> urls;
  for (const std::string_view piece : split(with_commas, ',')) {
    if (piece.empty()) continue;
    auto url = parse_url(piece);
    if (!url) return fail("{}: {}", piece, url.error());
    if (url->scheme != "https") return fail("{} is not an https URL", piece);
    urls.push_back(std::move(*url));
  }
  return urls;
}

const std::vector<Url>& relay_config() {
  // Never destroyed: detached threads may still read it while the process exits.
  static const auto* const urls = new std::vector(relay_list());
  return *urls;
}

std::vector<Url> relay_mode() {
  std::vector<Url> distinct;
  for (const Url& url : relay_config()) {
    if (std::ranges::count(distinct, url) == 0) distinct.push_back(url);
  }
  return distinct;
}

}  // namespace dorvik::shared
