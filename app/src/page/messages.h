// What the program tells the page: one JSON object each, whose key "s" names the kind. Safe on any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/src/page/pairing_link.h"
#include "app/src/page/request.h"
#include "proto/src/message.h"
#include "viewer/src/lan.h"

namespace dorvik::app {

struct PageNotice {
  /// Compact, with sorted keys.
  std::string json;
};

/// Written as a string or as null.
using NullableText = std::optional<std::string_view>;

PageNotice step_message(std::string_view step);
PageNotice pair_code_message(std::string_view code);
PageNotice admitted_message(std::string_view host_name);
PageNotice video_message();
PageNotice picture_message(std::uint32_t width, std::uint32_t height);
PageNotice stats_message(double rtt_ms, std::optional<double> mbps, std::uint64_t frames_dropped);

/// The message must have come from a host or be one that always encodes.
PageNotice frame_message(const proto::Message& message);

/// For a connection that the program could not start, or has ended itself.
PageNotice failed_message(std::string_view kind, std::string_view detail);
/// For a session's own failure. Without a `step` the page names the one it was showing.
PageNotice failed_in_step_message(std::string_view kind, std::string_view detail,
                                  NullableText step);
PageNotice replaced_message(std::string_view detail, std::string_view by);

PageNotice hosts_message(std::span<const viewer::HostEntry> paired,
                         std::span<const viewer::HostEntry> nearby);
PageNotice update_message(std::string_view version, std::string_view url);
PageNotice account_message(bool enabled, NullableText email);
PageNotice launched_message();
PageNotice fullscreen_message(bool on);

PageNotice invite_answer(const PendingInvite& invite, RequestId id);
PageNotice invite_error_answer(NullableText error, RequestId id);
PageNotice open_pairing_answer(bool ok, RequestId id);
PageNotice sign_in_answer(RequestId id, NullableText error);
PageNotice deleted_answer(RequestId id, NullableText error);

}  // namespace dorvik::app
