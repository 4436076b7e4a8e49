#include "base/src/url.h"

#include "base/src/glib.h"
#include "base/src/text.h"

namespace dorvik {
namespace {

constexpr auto kFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);

/// GLib undoes the escapes in a host and does not put them back, so it may hold anything.
bool is_plain_host(const std::string& host) {
  if (host.contains(':') && !g_hostname_is_ip_address(host.c_str())) return false;
  return is_utf8(host) && !contains_control(host) &&
         host.find_first_of(" #%/<>?@[\\]^|") == host.npos;
}

Result<Url> parse_against(const char* base, std::string_view text) {
  if (!is_utf8(text) || contains_control(text)) {
    return fail("invalid character in URL");
  }
  GlibError error;
  const GlibText absolute(
      g_uri_resolve_relative(base, std::string(text).c_str(), kFlags, error.out()));
  if (!absolute) return error.failure();
  const Handle<GUri, g_uri_unref> uri(g_uri_parse(absolute.get(), kFlags, error.out()));
  if (!uri) return error.failure();

  const char* host = g_uri_get_host(uri.get());
  const char* credentials = g_uri_get_userinfo(uri.get());
  Url url{
      .scheme = g_uri_get_scheme(uri.get()),
      .host = to_ascii_lower(host ? host : ""),
      .path = g_uri_get_path(uri.get()),
      .has_credentials = credentials != nullptr,
  };
  const int default_port = url.scheme == "https" ? 443 : url.scheme == "http" ? 80 : -1;
  if (!is_plain_host(url.host) || (default_port > 0 && url.host.empty())) {
    return fail("invalid host in URL");
  }
  if (const int port = g_uri_get_port(uri.get()); port >= 0 && port != default_port)
    url.port = port;

  const GlibText normal(g_uri_join(kFlags, url.scheme.c_str(), credentials,
                                   host ? url.host.c_str() : nullptr, url.port ? *url.port : -1,
                                   url.path.c_str(), g_uri_get_query(uri.get()),
                                   g_uri_get_fragment(uri.get())));
  url.text = normal.get();
  return url;
}

}  // namespace

Result<Url> parse_url(std::string_view text) { return parse_against(nullptr, text); }

Result<Url> resolve_url(const Url& base, std::string_view reference) {
  return parse_against(base.text.c_str(), reference);
}

std::string percent_encode(std::string_view text, const char* kept) {
  // GLib takes a zero byte for one of `kept`, and its result would end there.
  std::vector<std::string> pieces;
  for (const std::string_view piece : split(text, '\0')) {
    const GlibText escaped(g_uri_escape_string(std::string(piece).c_str(), kept, FALSE));
    pieces.emplace_back(escaped.get());
  }
  return fmt::format("{}", fmt::join(pieces, "%00"));
}

}  // namespace dorvik
