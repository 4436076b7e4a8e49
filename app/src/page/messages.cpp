#include "app/src/page/messages.h"

#include "base/src/json.h"
#include "proto/src/codec.h"
#include "proto/src/pairing.h"

namespace dorvik::app {
namespace {

PageNotice notice(std::string_view kind, Json fields = Json::object()) {
  fields["s"] = kind;
  return {json_text(fields, KeyOrder::Sorted)};
}

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json host_list(std::span<const viewer::HostEntry> hosts) {
  Json list = Json::array();
  for (const auto& host : hosts) {
    list.push_back({{"key", host.key}, {"name", host.name}});
    if (host.pair) list.back()["pair"] = true;
  }
  return list;
}

}  // namespace

PageNotice step_message(std::string_view step) { return notice("step", {{"step", step}}); }

PageNotice pair_code_message(std::string_view code) { return notice("paircode", {{"code", code}}); }

PageNotice admitted_message(std::string_view host_name) {
  return notice("admitted", {{"hostName", host_name}});
}

PageNotice video_message() { return notice("video"); }

PageNotice picture_message(std::uint32_t width, std::uint32_t height) {
  return notice("picture", {{"w", width}, {"h", height}});
}

PageNotice stats_message(double rtt_ms, std::optional<double> mbps, std::uint64_t frames_dropped) {
  const Json stats = {{"rtt", rtt_ms}, {"mbps", or_null(mbps)}, {"framesDropped", frames_dropped}};
  return notice("stats", {{"stats", stats}});
}

PageNotice frame_message(const proto::Message& message) {
  return notice("message", {{"b", base64_text(proto::encode_message(message).value())}});
}

PageNotice failed_message(std::string_view kind, std::string_view detail) {
  return notice("failed", {{"kind", kind}, {"detail", detail}});
}

PageNotice failed_in_step_message(std::string_view kind, std::string_view detail,
                                  NullableText step) {
  return notice("failed", {{"kind", kind}, {"detail", detail}, {"step", or_null(step)}});
}

PageNotice replaced_message(std::string_view detail, std::string_view by) {
  return notice("failed", {{"kind", "replaced"}, {"detail", detail}, {"by", by}});
}

PageNotice hosts_message(std::span<const viewer::HostEntry> paired,
                         std::span<const viewer::HostEntry> nearby) {
  return notice("hosts", {{"paired", host_list(paired)}, {"nearby", host_list(nearby)}});
}

PageNotice update_message(std::string_view version, std::string_view url) {
  return notice("update", {{"version", version}, {"url", url}});
}

PageNotice account_message(bool enabled, NullableText email) {
  return notice("account", {{"enabled", enabled}, {"email", or_null(email)}});
}

PageNotice launched_message() { return notice("launched"); }

PageNotice fullscreen_message(bool on) { return notice("fullscreen", {{"on", on}}); }

PageNotice invite_answer(const PendingInvite& invite, RequestId id) {
  return notice("invite", {{"id", id},
                           {"key", invite.key},
                           {"name", invite.name},
                           {"fingerprint", proto::fingerprint_text(invite.key)}});
}

PageNotice invite_error_answer(NullableText error, RequestId id) {
  return notice("invite", {{"id", id}, {"error", or_null(error)}});
}

PageNotice open_pairing_answer(bool ok, RequestId id) {
  return notice("openpairing", {{"id", id}, {"ok", ok}});
}

PageNotice sign_in_answer(RequestId id, NullableText error) {
  return notice("signin", {{"id", id}, {"error", or_null(error)}});
}

PageNotice deleted_answer(RequestId id, NullableText error) {
  return notice("deleted", {{"id", id}, {"error", or_null(error)}});
}

}  // namespace dorvik::app
