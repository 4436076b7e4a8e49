// The viewer's session against a host that says anything, up to what the page is told of it.
#include "app/src/page/session_messages.h"
#include "base/src/json.h"
#include "base/src/overloaded.h"
#include "fuzz/fuzzer.h"
#include "proto/src/codec.h"
#include "proto/src/fragment.h"
#include "proto/src/pairing.h"
#include "transport/src/ticket.h"
#include "viewer/src/session/state.h"

namespace dorvik::fuzz {
namespace {

using namespace viewer;

constexpr transport::NodeId kHost{{1}};
constexpr transport::NodeId kViewer{{2}};
constexpr proto::Nonce kHostNonce{3};
constexpr proto::Nonce kViewerNonce{4};

constexpr std::size_t kMostHeldMessages = 32;
constexpr std::size_t kMostHeldBytes = 8 * 1024 * 1024;

enum class Road { Paired, Invite, Code };

/// A session, and what its user and its host may conclude from all that has happened.
class WatchedSession {
 public:
  explicit WatchedSession(Road road)
      : page_(road != Road::Paired, now_.instant),
        may_pair_(road != Road::Paired),
        confirmed_(road != Road::Code) {
    if (road == Road::Invite) state_.present_invite("token");
    if (road == Road::Code) state_.start_pairing(kViewer, kViewerNonce);
    state_.take_outgoing();
  }

  bool ended() const { return ended_; }

  void hear(const proto::Message& message) {
    if (const auto* nonce = std::get_if<proto::PairNonce>(&message)) host_nonce_ = nonce->nonce;
    displays_sent_ |= std::holds_alternative<proto::DisplayList>(message);
    const bool held = code_shown_ && !confirmed_;
    note_heard();
    finish_step(state_.handle_host_message(message, now_));
    if (!held || ended_) return;
    held_bytes_ += proto::encode_message(message)->size();
    check(++held_messages_ <= kMostHeldMessages && held_bytes_ <= kMostHeldBytes,
          "an unconfirmed host can make us keep only so much");
  }

  /// Few enough messages to be held, but too many bytes.
  void hear_flood() {
    if (!code_shown_ || confirmed_) return;
    static const proto::Message large = proto::Wallpaper{.data = Bytes(kMostHeldBytes / 2)};
    while (!ended_) hear(large);
  }

  void hear_datagram(ByteView datagram) {
    note_heard();
    state_.handle_datagram(to_bytes(datagram), now_);
    finish_step({});
  }

  /// Its fragments arrive but for those whose bit is set in `losses`.
  void hear_picture(std::uint32_t display_id, bool is_keyframe, unsigned losses) {
    // The first byte of the picture lets `check_event` know it again.
    const proto::VideoFrame frame{{display_id, 0, now_.unix_micros, is_keyframe},
                                  {static_cast<std::uint8_t>(2 * display_id + is_keyframe)}};
    const auto datagrams = proto::fragment_frame(*proto::encode_message(frame), next_id_++, 24);
    for (const Bytes& datagram : *datagrams) {
      if (losses % 2 == 0) hear_datagram(datagram);
      losses /= 2;
    }
  }

  /// From now on a picture may hold anything.
  void hear_forged_datagram(ByteView datagram) {
    pictures_marked_ = false;
    hear_datagram(datagram);
  }

  void obey(const SessionCommand& command) {
    heard_after_silence_ = false;
    if (std::holds_alternative<command::ConfirmPairCode>(command) && code_shown_ && !confirmed_) {
      confirmed_ = true;
      last_heard_ = now_.instant;  // The held messages are heard only now.
    }
    finish_step(state_.handle_session_command(command, now_));
  }

  void request_keyframe(Duration age) { obey(command::RequestKeyframe{now_.instant - age}); }

  void pass(Duration time) {
    now_ = {now_.unix_micros + to_micros(time), now_.instant + time};
    heard_after_silence_ = false;
    finish_step(state_.session_tick(now_));
    check(ended_ || !state_.let_in() || now_.instant - last_heard_ <= 20s, "silence is noticed");
  }

 private:
  void finish_step(const StepResult& result) {
    if (!result) {
      ended_ = true;
      return check_notice(page_.session_failed_message(result.error()));
    }
    check(!state_.let_in() || (confirmed_ && displays_sent_), "only a display list lets us in");
    for (const proto::Message& message : state_.take_outgoing()) check_outgoing(message);
    for (const SessionEvent& event : state_.take_events()) {
      check_event(event);
      for (const auto& notice : page_.session_to_page_messages(event, now_.instant)) {
        check_notice(notice);
      }
    }
  }

  void check_outgoing(const proto::Message& message) {
    using enum proto::MessageKind;
    const proto::MessageKind kind = kind_of(message);
    check(proto::encode_message(message).has_value(), "what is sent can be written");
    check(confirmed_ || (kind == PairNonce && host_nonce_ && !code_shown_),
          "an unconfirmed host hears only our nonce, and that after its own");
    check(kind != Key || state_.let_in(), "no input goes to a host that has not let us in");

    if (kind == SelectDisplay) last_request_.reset();
    if (kind != RequestKeyframe) return;
    const bool spaced = !last_request_ || now_.instant - *last_request_ >= 500ms;
    check(spaced || std::exchange(heard_after_silence_, false),
          "requests keep their distance, but for one as the host is heard after a silence");
    last_request_ = now_.instant;
  }

  /// A request lost in a silence is repeated as soon as the host is heard again.
  void note_heard() {
    heard_after_silence_ = now_.instant - last_heard_ > 100ms;
    last_heard_ = now_.instant;
  }

  void check_event(const SessionEvent& event) {
    check(confirmed_ || std::holds_alternative<event::PairCode>(event),
          "nothing of an unconfirmed host is acted on");
    match(
        event,
        [&](const event::PairCode& shown) {
          check(!std::exchange(code_shown_, true), "a host has one try at the code");
          check(shown.code ==
                    proto::pairing_code(kViewer.bytes, kHost.bytes, kViewerNonce, *host_nonce_),
                "the code is the one that the host shows");
        },
        [&](const event::Paired& paired) {
          check(std::exchange(may_pair_, false), "a host is saved only when asked for, and once");
          const auto address = transport::parse_ticket(paired.ticket);
          check(address && address->id == kHost, "the saved ticket names the host we dialled");
        },
        [&](const event::DisplayChosen& chosen) {
          check(std::ranges::count(chosen.displays, chosen.id, &proto::DisplayInfo::id) > 0,
                "the chosen display is listed");
          display_ = chosen.id;
          needs_keyframe_ = true;
        },
        [&](const event::FramesLost&) { needs_keyframe_ = true; },
        [&](const event::VideoFrame& frame) { check_picture(frame); },
        [&](const event::Message&) { check(state_.let_in(), "host details wait for admission"); },
        [](const auto&) {});
  }

  void check_picture(const event::VideoFrame& frame) {
    check(display_.has_value(), "no picture comes before a display is chosen");
    if (!pictures_marked_) return;
    check(frame.data.front() / 2 == display_, "a picture is of the chosen display");
    check(!std::exchange(needs_keyframe_, false) || frame.data.front() % 2 == 1,
          "after a loss or a change of display the pictures go on with a keyframe");
  }

  static void check_notice(const app::PageNotice& notice) {
    check(parse_json(notice.json).has_value(), "the page is told valid JSON");
  }

  ClockReading now_{.unix_micros = 1'000'000, .instant = Instant(1h)};
  SessionState state_{kHost, "Laptop", {}, now_.instant};
  app::PageSessionState page_;
  bool ended_ = false;

  bool may_pair_;
  bool confirmed_;
  bool code_shown_ = false;
  std::optional<proto::Nonce> host_nonce_;
  std::size_t held_messages_ = 0;
  std::size_t held_bytes_ = 0;

  bool displays_sent_ = false;
  Instant last_heard_ = now_.instant;
  bool heard_after_silence_ = false;
  std::optional<Instant> last_request_;
  std::optional<std::uint32_t> display_;
  std::uint32_t next_id_ = 0;
  bool pictures_marked_ = true;
  bool needs_keyframe_ = true;
};

/// Those of displays 0 to 2 whose bit is set.
proto::DisplayList display_list(unsigned bits) {
  proto::DisplayList list;
  for (std::uint32_t id = 0; id < 3; ++id) {
    if (bits >> id & 1) list.displays.push_back({id, "Screen", 640, 480, 1, id == 1});
  }
  return list;
}

/// Capitals are the host's steps, small letters those of the user and the clock.
void take_step(Script& script, WatchedSession& session) {
  switch (script.byte()) {
    case 'H':
      return session.hear(proto::Hello{{}, "Study PC", proto::kProtocolVersion});
    case 'N':
      return session.hear(proto::PairNonce{kHostNonce});
    case 'P':
      return session.hear(
          proto::Paired{transport::ticket_text({.id = script.choice(2) ? kViewer : kHost})});
    case 'L':
      return session.hear(display_list(script.choice(8)));
    case 'F':  // It is slow, so it takes a whole word.
      if (chars_of(script.take(4)) == "LOOD") session.hear_flood();
      return;
    case 'M': {  // Any message.
      const std::uint8_t kind = script.byte();
      if (const auto message = proto::decode_message(kind, script.piece())) session.hear(*message);
      return;
    }
    case 'V': {
      const auto display = script.choice(3), keyframe = script.choice(2), losses = script.choice(4);
      return session.hear_picture(display, keyframe, losses);
    }
    case 'D':
      return session.hear_forged_datagram(script.piece());
    case 'c':
      return session.obey(command::ConfirmPairCode{});
    case 'k':
      return session.obey(command::Send{proto::Key{.code = 4, .is_down = true}});
    case 's':
      return session.obey(command::SelectDisplay{script.choice(4)});
    case 'r':
      return session.request_keyframe(script.choice(10) * 200ms);
    case 't':
      return session.pass(script.choice(100) * 250ms);
    default:
      return;
  }
}

}  // namespace

void run(ByteView input) {
  Script script(input);
  WatchedSession session(Road{script.choice(3)});
  while (!script.finished() && !session.ended()) take_step(script, session);
}

}  // namespace dorvik::fuzz
