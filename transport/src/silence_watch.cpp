#include "transport/src/silence_watch.h"

namespace dorvik::transport {

void SilenceWatch::on_sent(bool awaiting, Instant now) {
  if (!unanswered_since_ && awaiting) unanswered_since_ = now;
}

bool SilenceWatch::on_heard(bool awaiting, Duration probe_timeout, Instant now) {
  if (silent(probe_timeout, now)) ask_resume();
  end_silence(probe_timeout, now);
  if (unanswered_since_) silences_.ended({*unanswered_since_, now});
  unanswered_since_ = awaiting ? std::optional(now) : std::nullopt;
  heard_at_ = now;
  quiet_told_ = false;
  return std::exchange(silence_told_, false);
}

void SilenceWatch::on_route_answered(Duration probe_timeout, Instant now) {
  if (silent(probe_timeout, now)) ask_resume();
}

std::optional<Instant> SilenceWatch::unanswered_since() const {
  if (last_ended_ && last_ended_->from == unanswered_since_) return std::nullopt;
  return unanswered_since_;
}

bool SilenceWatch::on_peer_probe(Duration probe_timeout, Instant now) {
  return end_silence(probe_timeout, now);
}

bool SilenceWatch::end_silence(Duration probe_timeout, Instant now) {
  if (!silent(probe_timeout, now) || (last_ended_ && last_ended_->from == *unanswered_since_)) {
    return false;
  }
  last_ended_ = Silence{*unanswered_since_, now};
  return true;
}

bool SilenceWatch::silent(Duration probe_timeout, Instant now) const {
  return unanswered_since_ && now - *unanswered_since_ >= probe_timeout;
}

bool SilenceWatch::take_silence(Duration probe_timeout, Instant now) {
  if (silence_told_ || !silent(probe_timeout, now)) return false;
  silence_told_ = true;
  return true;
}

bool SilenceWatch::take_quiet(Duration probe_timeout, Instant now) {
  if (quiet_told_ || !heard_at_ || now - *heard_at_ < probe_timeout) return false;
  quiet_told_ = true;
  return true;
}

Instant SilenceWatch::next_due(Duration probe_timeout) const {
  const Instant silence =
      unanswered_since_ && !silence_told_ ? *unanswered_since_ + probe_timeout : kNever;
  const Instant quiet = heard_at_ && !quiet_told_ ? *heard_at_ + probe_timeout : kNever;
  return std::min(silence, quiet);
}

void SilenceWatch::ask_resume() {
  if (resumed_silence_ == unanswered_since_) return;
  resumed_silence_ = unanswered_since_;
  resume_pending_ = true;
}

}  // namespace dorvik::transport
