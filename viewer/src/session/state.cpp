#include "viewer/src/session/state.h"

#include <algorithm>

#include "base/src/overloaded.h"
#include "proto/src/fragment.h"
#include "proto/src/pairing.h"
#include "transport/src/ticket.h"
#include "viewer/src/whole_frame.h"

namespace dorvik::viewer {
namespace {

constexpr auto kLongestSilence = 20s;
/// A host greets a viewer that it knows at once. One that has forgotten us says nothing, waiting
/// for a pairing request until long after the page has called it unreachable.
constexpr auto kLongestWaitForGreeting = 3s;
/// So that a burst of losses costs one keyframe.
constexpr auto kKeyframeRequestSpacing = 500ms;
/// A keyframe takes a while to arrive over a narrow link, and one that was lost on the way shows
/// as a loss. So an unanswered request is only repeated after this.
constexpr auto kKeyframeRequestRepeat = 1s;
/// How long a whole frame waits for an earlier one that lacks a fragment, beyond a round trip: the
/// host learns of the loss from our acknowledgements and sends the fragment again, behind what it
/// is sending at that moment. Longer than that, and the keyframe that replaces the frame is sooner.
constexpr auto kGraceBeyondRoundTrip = 30ms;
constexpr auto kLongestGrace = 200ms;
/// Nothing at all from the host for this long beyond a round trip, while it owes us a keyframe:
/// the link has dropped out, and our request may have been lost with the rest. Its repeat would
/// wait for the transport's next probe, which comes later the longer the link is silent.
constexpr auto kSilenceBeyondRoundTrip = 100ms;
/// The host repairs a moving picture's frame for a round trip and up to 150 ms after its last
/// fragment left; a still screen's from two round trips and 100 ms after, until it is whole.
constexpr auto kRepairsOverBeyondTwoRoundTrips = 150ms;
/// What an unconfirmed host can make us keep.
constexpr std::size_t kMostHeldMessages = 32;
constexpr std::size_t kMostHeldBytes = 8 * 1024 * 1024;
/// The app queues whatever it is to show, and the page takes a while over each message. So each
/// puts the host in debt, which time pays off: it may keep up 20 messages or 512 KiB a second, and
/// send two minutes' worth at once.
constexpr auto kDebtPerMessage = 50ms;
constexpr std::int64_t kBytesPerSecondOfDebt = 512 * 1024;
constexpr auto kLargestDebt = 2min;
/// Begins the datagrams that some hosts send beside the video.
constexpr std::uint8_t kOtherDatagramMarker = 1;

std::unexpected<SessionError> unreadable(std::string detail) {
  return std::unexpected<SessionError>(error::Unreadable{std::move(detail)});
}

/// Nothing for a message that the app never hears of.
Duration debt_for(const proto::Message& message) {
  using enum proto::MessageKind;
  constexpr proto::MessageKind kShownKinds[] = {DisplayList, Pong, Notice, HostInfo, Wallpaper};
  if (std::ranges::count(kShownKinds, kind_of(message)) == 0) return 0s;
  const auto size = std::ssize(proto::encode_message(message).value_or(Bytes{}));
  return kDebtPerMessage + Duration(1s) * size / kBytesPerSecondOfDebt;
}

}  // namespace

SessionState::SessionState(const transport::NodeId& host, std::string device_name,
                           const proto::DeviceId& device_id, Instant now)
    : host_(host), last_received_(now) {
  outgoing_.emplace_back(proto::Hello{.device_id = device_id,
                                      .name = std::move(device_name),
                                      .protocol_version = proto::kProtocolVersion,
                                      .role = proto::Role::Client});
}

void SessionState::present_invite(std::string secret) {
  outgoing_.emplace_back(proto::Pair{.secret = std::move(secret)});
  expect_paired_ = true;
}

void SessionState::start_pairing(const transport::NodeId& viewer, const proto::Nonce& nonce) {
  outgoing_.emplace_back(proto::PairRequest{proto::pairing_commitment(viewer.bytes, nonce)});
  pairing_ = AwaitingHostNonce{viewer, nonce};
  expect_paired_ = true;
}

StepResult SessionState::handle_host_message(proto::Message message, ClockReading now) {
  if (request_lost_in(hear(now.instant))) ask_for_keyframe(now.instant);
  host_has_spoken_ = true;
  return match(
      pairing_, [&](Settled) { return act_on(std::move(message), now); },
      [&](AwaitingHostNonce ours) { return exchange_nonces(ours, message); },
      [&](Holding& holding) { return holding.hold(std::move(message)); });
}

void SessionState::handle_datagram(Bytes datagram, ClockReading now) {
  const Silence silence = hear(now.instant);
  // A host whose code has not been confirmed is not answered, and has no video to send.
  if (!std::holds_alternative<Settled>(pairing_)) return;
  const bool is_video = datagram.empty() || datagram.front() != kOtherDatagramMarker;
  if (request_lost_in(silence) || (is_video && frame_given_up_in(silence, datagram))) {
    ask_for_keyframe(now.instant);
  }
  if (!is_video) return;
  fragment_since_tick_ = true;
  take_whole(reassembler_.push(std::move(datagram), now.instant), now.instant);
}

void SessionState::handle_deadline(ClockReading now) {
  take_whole(reassembler_.give_up_overdue(now.instant, grace()), now.instant);
  if (ask_due_ && *ask_due_ <= now.instant) want_keyframe(now.instant);
}

std::optional<Instant> SessionState::next_deadline() const {
  const auto give_up = reassembler_.deadline(grace());
  if (!give_up || !ask_due_) return give_up ? give_up : ask_due_;
  return std::min(*give_up, *ask_due_);
}

void SessionState::take_whole(std::vector<WholeMessage> messages, Instant now) {
  for (WholeMessage& whole : messages) {
    auto message = decode_whole_frame(std::move(whole.frame));
    auto* frame = message ? std::get_if<proto::VideoFrame>(&*message) : nullptr;
    if (whole.lost > 0) {
      // A keyframe of the stream that we show needs none of the frames before it.
      if (frame && frame->header.is_keyframe && frame->header.display_id == chosen_display_) {
        events_.emplace_back(event::FramesLost{whole.lost});
      } else {
        note_lost_frames(whole.lost, whole.id - 1, now);
      }
    }
    if (frame) {
      on_video_frame(std::move(*frame), now);
    } else {
      note_lost_frames(1, whole.id, now);
    }
  }
}

SessionState::Silence SessionState::hear(Instant now) {
  return {.began = std::exchange(last_received_, now), .ended = now};
}

/// Whether a request for a keyframe that is still unanswered may have been lost with the silence:
/// it left less than a round trip before the silence began, or during it, and nothing came for
/// `kSilenceBeyondRoundTrip` beyond a round trip after it. It is then asked again at once: keeping
/// a distance from the last request is for losses that the host knows of.
bool SessionState::request_lost_in(const Silence& silence) const {
  if (!let_in_ || !std::holds_alternative<Settled>(pairing_)) return false;
  if (!keyframe_wanted_ || !last_keyframe_request_) return false;
  const Instant asked = *last_keyframe_request_;
  const bool unacknowledged = asked + round_trip() > silence.began;
  const Duration unanswered = silence.ended - std::max(silence.began, asked);
  return unacknowledged && unanswered > round_trip() + kSilenceBeyondRoundTrip;
}

/// Whether the host has given up a frame that is still under way here: the silence outlasted the
/// host's repairs, and the datagram is of a newer message than any before. No later frame need then
/// wait for it to be given up.
bool SessionState::frame_given_up_in(const Silence& silence, ByteView datagram) const {
  const Duration repairs_over = 2 * round_trip() + kRepairsOverBeyondTwoRoundTrips;
  if (silence.ended - silence.began <= repairs_over) return false;
  const auto fragment = proto::read_fragment(datagram);
  const auto newest = reassembler_.newest_id();
  return fragment && newest && fragment->message_id > *newest && reassembler_.under_way();
}

/// The round trip that the host's pings measure includes its own answering, which only widens it.
Duration SessionState::round_trip() const {
  return std::chrono::microseconds(host_clock_.typical_rtt());
}

Duration SessionState::grace() const {
  return std::min<Duration>(round_trip() + kGraceBeyondRoundTrip, kLongestGrace);
}

StepResult SessionState::handle_session_command(SessionCommand command, ClockReading now) {
  StepResult result;
  match(
      command, [&](command::ConfirmPairCode) { result = release_held_messages(now); },
      [&](command::Send& send) {
        if (let_in_) outgoing_.push_back(std::move(send.message));
      },
      [&](command::SelectDisplay select) {
        if (lists_display(select.id)) select_display(select.id, now.instant);
      },
      [&](command::RequestKeyframe request) {
        const bool met = last_keyframe_received_ && *last_keyframe_received_ >= request.needed_at;
        // A request that went out since the need arose will be answered.
        const bool asked = keyframe_wanted_ && last_keyframe_request_ &&
                           *last_keyframe_request_ >= request.needed_at;
        if (let_in_ && !met && !asked) want_keyframe(now.instant);
      });
  return result;
}

StepResult SessionState::session_tick(ClockReading now) {
  const Duration silence = now.instant - last_received_;
  if (!host_has_spoken_ && !expect_paired_ && silence > kLongestWaitForGreeting) {
    return std::unexpected(error::Closed{.ended = false});
  }
  if (!let_in_) return {};
  if (silence > kLongestSilence) return std::unexpected(error::NoAnswer{});
  send_ping(now);

  // A loss shows when a later frame arrives, and from a screen that has gone still none will.
  const bool idle = !std::exchange(fragment_since_tick_, false);
  if (idle && reassembler_.drop_partials()) {
    want_keyframe(now.instant);
  } else if (ask_due_) {
    if (*ask_due_ <= now.instant) want_keyframe(now.instant);
  } else if (keyframe_wanted_ &&
             (!last_keyframe_request_ ||
              now.instant - *last_keyframe_request_ >= kKeyframeRequestRepeat)) {
    ask_for_keyframe(now.instant);
  }
  return {};
}

StepResult SessionState::exchange_nonces(AwaitingHostNonce ours, const proto::Message& message) {
  const auto* theirs = std::get_if<proto::PairNonce>(&message);
  if (!theirs) return unreadable("pairRequest: not the host's nonce");
  outgoing_.emplace_back(proto::PairNonce{ours.viewer_nonce});
  events_.emplace_back(event::PairCode{
      proto::pairing_code(ours.viewer.bytes, host_.bytes, ours.viewer_nonce, theirs->nonce)});
  pairing_ = Holding{};
  return {};
}

StepResult SessionState::Holding::hold(proto::Message message) {
  if (std::holds_alternative<proto::PairNonce>(message) || held.size() == kMostHeldMessages) {
    return unreadable("pairRequest: out of order");
  }
  const auto frame = proto::encode_message(message);
  if (!frame || frame->size() > kMostHeldBytes - held_bytes) {
    return unreadable("pairRequest: too much held");
  }
  held_bytes += frame->size();
  held.push_back(std::move(message));
  return {};
}

StepResult SessionState::release_held_messages(ClockReading now) {
  auto* holding = std::get_if<Holding>(&pairing_);
  if (!holding) return {};
  auto held = std::move(holding->held);
  pairing_ = Settled{};
  for (proto::Message& message : held) {
    if (auto handled = handle_host_message(std::move(message), now); !handled) return handled;
  }
  return {};
}

StepResult SessionState::act_on(proto::Message message, ClockReading now) {
  in_debt_until_ = std::max(in_debt_until_, now.instant) + debt_for(message);
  if (in_debt_until_ - now.instant > kLargestDebt) return unreadable("a flood of messages");

  StepResult result;
  match(
      message, [&](proto::Hello& hello) { result = on_hello(hello); },
      [&](proto::Paired& paired) { result = on_paired(paired); },
      [&](proto::DisplayList& list) { on_display_list(std::move(list), now); },
      [&](proto::Ping& ping) {
        outgoing_.emplace_back(proto::Pong{ping.nonce, ping.sent_micros, now.unix_micros});
      },
      [&](proto::Pong& pong) { on_pong(pong, now); },
      [&](proto::Notice& notice) { events_.emplace_back(event::Notice{std::move(notice.text)}); },
      [&](proto::HostInfo& info) { on_host_info(std::move(info)); },
      [&](proto::Wallpaper& wallpaper) {
        if (let_in_) events_.emplace_back(event::Message{std::move(wallpaper)});
      },
      [&](proto::ControlTakenOver& taken) { result = std::unexpected(error::TakenOver{taken.by}); },
      [](auto&) {});
  return result;
}

StepResult SessionState::on_hello(const proto::Hello& hello) {
  if (hello.protocol_version != proto::kProtocolVersion) {
    return std::unexpected(error::Version{hello.protocol_version});
  }
  if (!host_name_) {
    host_name_ = hello.name;
    events_.emplace_back(event::Connected{hello.name});
  }
  return {};
}

StepResult SessionState::on_paired(const proto::Paired& paired) {
  if (!expect_paired_) return {};
  const auto address = transport::parse_ticket(paired.ticket);
  if (!address) return unreadable("paired: " + address.error().text);
  if (address->id != host_) return std::unexpected(error::WrongHost{});
  expect_paired_ = false;
  events_.emplace_back(event::Paired{.name = host_name_.value_or(""), .ticket = paired.ticket});
  return {};
}

void SessionState::on_display_list(proto::DisplayList list, ClockReading now) {
  displays_ = std::move(list.displays);
  if (!std::exchange(let_in_, true)) send_ping(now);
  if (displays_.empty()) return;

  if (chosen_display_ && lists_display(*chosen_display_)) {
    select_display(*chosen_display_, now.instant);
  } else {
    const auto main = std::ranges::find(displays_, true, &proto::DisplayInfo::is_main);
    select_display(main != displays_.end() ? main->id : displays_.front().id, now.instant);
  }
}

void SessionState::on_pong(const proto::Pong& pong, ClockReading now) {
  host_clock_.note_pong(pong, now.unix_micros);
  if (const auto rtt = host_clock_.last_rtt()) events_.emplace_back(event::Rtt{*rtt});
}

void SessionState::on_host_info(proto::HostInfo info) {
  if (!let_in_) return;
  if (info.os) events_.emplace_back(event::HostOs{*info.os});
  events_.emplace_back(event::Message{std::move(info)});
}

void SessionState::on_video_frame(proto::VideoFrame frame, Instant now) {
  if (frame.header.display_id != chosen_display_) return;
  if (frame.header.is_keyframe) {
    keyframe_wanted_ = false;
    ask_due_.reset();
    last_keyframe_received_ = now;
  }
  if (keyframe_wanted_) return;
  events_.emplace_back(
      event::VideoFrame{host_clock_.to_local_time(frame.header.pts_micros), std::move(frame.data)});
}

void SessionState::send_ping(ClockReading now) {
  outgoing_.emplace_back(proto::Ping{.nonce = ++pings_sent_, .sent_micros = now.unix_micros});
}

bool SessionState::lists_display(std::uint32_t id) const {
  return std::ranges::find(displays_, id, &proto::DisplayInfo::id) != displays_.end();
}

void SessionState::select_display(std::uint32_t id, Instant now) {
  chosen_display_ = id;
  outgoing_.emplace_back(proto::SelectDisplay{id});
  // An earlier request was for another stream, so this one need not keep its distance.
  last_keyframe_request_.reset();
  ask_due_.reset();
  want_keyframe(now);
  events_.emplace_back(event::DisplayChosen{displays_, id});
}

/// `newest_lost` is none when the messages lost are unknown.
void SessionState::note_lost_frames(std::uint64_t count, std::optional<std::uint32_t> newest_lost,
                                    Instant now) {
  events_.emplace_back(event::FramesLost{count});
  // What the host sent before it heard our request would have been dropped anyway.
  const bool before_answer = keyframe_wanted_ && last_keyframe_request_ && asked_after_ &&
                             newest_lost && *newest_lost <= *asked_after_;
  if (!before_answer) want_keyframe(now);
}

/// A request that comes too soon is put off until it may go.
void SessionState::want_keyframe(Instant now) {
  keyframe_wanted_ = true;
  if (last_keyframe_request_ && now - *last_keyframe_request_ < kKeyframeRequestSpacing) {
    ask_due_ = *last_keyframe_request_ + kKeyframeRequestSpacing;
    return;
  }
  ask_for_keyframe(now);
}

void SessionState::ask_for_keyframe(Instant now) {
  keyframe_wanted_ = true;
  last_keyframe_request_ = now;
  asked_after_ = reassembler_.newest_id();
  ask_due_.reset();
  outgoing_.emplace_back(proto::RequestKeyframe{});
}

}  // namespace dorvik::viewer
