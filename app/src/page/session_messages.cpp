#include "app/src/page/session_messages.h"

#include <utility>

#include "base/src/overloaded.h"

namespace dorvik::app {

std::vector<PageNotice> PageSessionState::session_to_page_messages(
    const viewer::SessionEvent& event, Instant now) {
  using namespace viewer::event;
  std::vector<PageNotice> notices;
  match(
      event,
      [&](const Connected& connected) {
        host_name_ = connected.host_name;
        notices.push_back(step_message("secure"));
        if (pairing_) notices.push_back(step_message("approve"));
      },
      [&](const DisplayChosen& chosen) {
        if (!std::exchange(admitted_, true)) {
          notices = {admitted_message(host_name_), step_message("video"), video_message()};
        }
        notices.push_back(frame_message(proto::DisplayList{chosen.displays}));
      },
      [&](const PairCode& shown) { notices.push_back(pair_code_message(shown.code)); },
      [&](const Message& passed) { notices.push_back(frame_message(passed.message)); },
      [&](const Notice& notice) { notices.push_back(frame_message(proto::Notice{notice.text})); },
      [&](const Rtt& rtt) { notices.push_back(take_stats(rtt.micros, now)); },
      [&](const FramesLost& lost) { frames_dropped_ += lost.count; },
      [&](const VideoFrame& frame) { add_bytes(frame.data.size()); },  //
      [](const Paired&) {}, [](const HostOs&) {});
  return notices;
}

PageNotice PageSessionState::take_stats(std::uint64_t rtt_micros, Instant now) {
  const std::chrono::duration<double> elapsed = now - std::exchange(last_stats_, now);
  const double bits = 8 * static_cast<double>(std::exchange(bytes_, 0));
  std::optional<double> mbps;
  if (elapsed > 0s) mbps = bits / elapsed.count() / 1e6;
  const double rtt_ms = static_cast<double>(rtt_micros) / 1000;
  return stats_message(rtt_ms, mbps, std::exchange(frames_dropped_, 0));
}

PageNotice PageSessionState::session_failed_message(const viewer::SessionError& error) const {
  using namespace viewer::error;
  const std::string detail = to_text(error);
  const auto failed = [&](std::string_view kind, NullableText step = std::nullopt) {
    return failed_in_step_message(kind, detail, step);
  };
  return match(
      error,  //
      [&](const Unreachable&) { return failed("unreachable"); },
      [&](const WrongHost&) { return failed("untrusted"); },
      [&](const Version&) { return failed("version", "secure"); },
      [&](const Closed& closed) {
        if (closed.ended) return failed("closed");
        return failed(pairing_ ? "badCode" : "refused");
      },
      [&](const TakenOver& taken) { return replaced_message(detail, taken.by); },
      [&](const NoAnswer&) { return failed("lost"); },
      [&](const Unreadable&) { return failed("lost"); });
}

}  // namespace dorvik::app
