// Three devices that say anything to one host, whose user allows, denies, invites and forgets.
// Beside the real hub runs a plain record of whom the user has allowed, and all that reaches the
// desktop, the window or a device is held against it.
#include <functional>
#include <set>

#include "base/src/overloaded.h"
#include "base/src/text.h"
#include "fuzz/fuzzer.h"
#include "host/src/inject/tracker.h"
#include "host/src/session/session.h"
#include "proto/src/codec.h"

namespace dorvik::fuzz {
namespace {

using namespace host;
using transport::NodeId;

constexpr NodeId kHost{{0xAA}};
/// The first has paired before.
constexpr std::array kDevices{NodeId{{1}}, NodeId{{2}}, NodeId{{3}}};
constexpr proto::Nonce kViewerNonce{7};
const std::vector<proto::DisplayInfo> kDisplays{{1, "Left", 1920, 1080, 1, true},
                                                {2, "Right", 1280, 720, 1, false}};

/// What the user has decided, and what follows from it.
struct Truth {
  Instant now{1h};
  std::set<NodeId> allowed{kDevices[0]};
  /// Of the invite, until it is closed or used.
  std::optional<std::string> token;
  Instant token_expiry;
  /// The session that is running, and the one that was admitted last.
  const SessionPeer* acting = nullptr;
  const SessionPeer* in_control = nullptr;

  void check_allowed(std::string_view rule) const {
    check(acting && allowed.contains(acting->node()), rule);
  }
};

/// The keys and buttons that are down on the desktop.
class HeldInput {
 public:
  void apply(const InputItem& item, Instant now) {
    const auto* input = std::get_if<Input>(&item);
    const auto steps = input ? tracker_.translate_input(*input, now) : tracker_.release_all_input();
    for (const InjectStep& step : steps) {
      match(
          step, [&](step::Key key) { set(key.scancode, key.pressed); },
          [&](step::Button button) { set(button.button, button.pressed); }, [](auto) {});
    }
    check(input || down_.empty(), "letting go leaves nothing down");
  }

  bool any() const { return !down_.empty(); }

 private:
  using Control = std::variant<Scancode, proto::MouseButton>;

  void set(Control control, bool pressed) {
    if (pressed) {
      down_.insert(control);
    } else {
      down_.erase(control);
    }
  }

  InputTracker tracker_;
  std::set<Control> down_;
};

/// One connection and its session, driven as the accept loop drives it.
class Visit final : public SessionPeer {
 public:
  /// `on_displays` hears of each display list that the session sends.
  Visit(std::shared_ptr<HostHub> hub, Truth& truth, const NodeId& node, bool local,
        std::function<void()> on_displays)
      : truth_(truth),
        node_(node),
        local_(local),
        on_displays_(std::move(on_displays)),
        session_(std::move(hub), *this, wakeup_) {}

  const NodeId& node() const override { return node_; }
  std::optional<IpAddress> direct_path_address() const override {
    if (!local_) return std::nullopt;
    return boost::asio::ip::address_v4({192, 168, 0, node_.bytes[0]});
  }
  void release_admission_reservation() override {}
  void lift_admission_limits() override { truth_.check_allowed("a stranger stays limited"); }

  Result<void, NetError> send_message(const proto::Message& message) override {
    check(proto::encode_message(message).has_value(), "what is sent can be written");
    if (std::holds_alternative<proto::DisplayList>(message)) {
      admitted_ = true;
      on_displays_();
    }
    if (const auto* nonce = std::get_if<proto::PairNonce>(&message)) {
      host_nonce_ = nonce->nonce;
    } else if (!(had_token_ && std::holds_alternative<proto::Hello>(message))) {
      truth_.check_allowed("a stranger hears a nonce, with the token a greeting, and no more");
    }
    if (broken_) return net_failure(NetError::Write, Error{"gone"});
    return {};
  }

  VideoStream start_video(const proto::DisplayInfo& display, CaptureRunner) override {
    truth_.check_allowed("only an allowed device sees the screen");
    check(truth_.in_control == this, "only the device in control starts a stream");
    check(!streaming(), "a session has one stream");
    auto [notice, end] = make_oneshot<StreamEndNotice>();
    stream_ = std::make_shared<StreamShared>(1'000'000, std::move(notice));
    return {display.id, stream_, std::move(end)};
  }

  void look_around() {
    truth_.acting = this;
    session_.look_around(truth_.now);
    check(session_.deadline() > truth_.now, "a session does not outstay its deadline");
  }

  void say(const proto::Message& message) {
    look_around();
    if (!session_.listening()) return;
    if (const auto* nonce = std::get_if<proto::PairNonce>(&message)) viewer_nonce_ = nonce->nonce;
    if (const auto* request = std::get_if<proto::PairRequest>(&message)) {
      commitment_ = request->commitment;
    }
    const auto* pair = std::get_if<proto::Pair>(&message);
    had_token_ = pair && truth_.token == pair->secret && truth_.now < truth_.token_expiry;
    // Once another has taken over, the session waits only to close, and leaves the token unused.
    const bool taken_over = admitted_ && truth_.in_control != this;
    session_.session_loop(message, truth_.now);
    if (had_token_ && !session_.ended() && !taken_over) truth_.token.reset();
  }

  void leave() { session_.peer_left(std::nullopt, truth_.now); }
  void stop_reading() { broken_ = true; }
  void fail_stream(bool keep_display) {
    if (stream_) stream_->send_stream_end({"The screen is gone.", keep_display});
  }

  bool streaming() const { return stream_ && !stream_->stop; }

  void take_prompt(PairingPrompt prompt) {
    check(prompt.fingerprint == proto::fingerprint_text(to_text(node_)),
          "a prompt names its cause");
    check(!prompt.name.empty() && is_utf8(prompt.name) && !contains_control(prompt.name) &&
              decode_utf8(prompt.name).size() <= 64,
          "a prompt shows one short line of a stranger's text");
    if (prompt.code) {
      check(local_, "only a device on this network asks by code");
      check(commitment_ == proto::pairing_commitment(node_.bytes, viewer_nonce_) &&
                prompt.code ==
                    proto::pairing_code(node_.bytes, kHost.bytes, viewer_nonce_, host_nonce_),
            "the code comes of the nonce that the device committed to");
    } else {
      check(had_token_, "a prompt without a code takes the open invite's token");
    }
    check(!std::exchange(prompt_, std::move(prompt)), "a connection raises one prompt");
  }

  bool shows_code() const { return prompt_ && prompt_->code && !prompt_->reply.closed(); }

  void answer(PairingDecision decision) {
    look_around();
    if (!prompt_ || !prompt_->reply.send(decision)) return;
    if (decision == PairingDecision::Allow) truth_.allowed.insert(node_);
    look_around();
    // An allowed device is approved once its file is written, on a thread of the hub's.
    while (session_.saving() && wakeup_.block_until(Clock::now() + 10s)) look_around();
  }

 private:
  Truth& truth_;
  const NodeId node_;
  const bool local_;
  const std::function<void()> on_displays_;
  Wakeup wakeup_;
  bool broken_ = false;
  bool had_token_ = false;
  bool admitted_ = false;
  proto::Commitment commitment_{};
  proto::Nonce viewer_nonce_{};
  proto::Nonce host_nonce_{};
  std::optional<PairingPrompt> prompt_;
  std::shared_ptr<StreamShared> stream_;
  ViewerSession session_;
};

class Host {
 public:
  Host() : Host(make_channel<WindowEvent>()) {}

  void take_step(Script& script) {
    const std::uint8_t step = script.byte();
    take_own_step(step, script);
    if (visits_[slot_]) take_device_step(step, script, *visits_[slot_]);
    read_window();
    for (const NodeId& device : kDevices) {
      check(hub_->is_device_approved(device) == truth_.allowed.contains(device),
            "the approved devices are those that the user has allowed");
    }
  }

  void shut_down() {
    for (std::optional<Visit>& visit : visits_) visit.reset();
    check(!held_.any(), "nothing stays down after the last session");
    hub_.reset();
    // Its thread is gone then, with all that it held, which the leak check counts.
    check(file_->finish(Clock::now() + 10s), "the devices' file is written in the end");
  }

 private:
  explicit Host(std::pair<Sender<WindowEvent>, Receiver<WindowEvent>> window)
      : window_(std::move(window.second)) {
    HostProfile profile{.name = "Study PC",
                        .node_id = kHost,
                        .ticket_text = [] { return "ticket"; },
                        .is_remote_address =
                            [](const std::optional<IpAddress>& address) {
                              return address ? shared::Locality::Local : shared::Locality::Remote;
                            }};
    // Listed on a thread of the hub's, so what a session learns is checked where it is sent.
    Desktop desktop{.list_displays = [] { return kDisplays; },
                    .input_sink = [this](const InputItem& item) { inject(item); }};
    shared::ApprovedStore store(empty_folder() / "devices", {{to_text(kDevices[0]), "Old friend"}});
    hub_ = std::make_shared<HostHub>(std::move(profile), std::move(desktop), std::move(store),
                                     std::make_shared<AdmissionLimits>(AdmissionCaps{}),
                                     std::move(window.first));
    file_.emplace(hub_->approved_file());
  }

  void learn_displays() {
    truth_.check_allowed("only an allowed device learns of the displays");
    // A session sends them first when it is admitted.
    if (admitted_.insert(truth_.acting).second) {
      check(!held_.any(), "a new viewer inherits no keys");
      truth_.in_control = truth_.acting;
    }
  }

  void inject(const InputItem& item) {
    if (std::holds_alternative<Input>(item)) {
      truth_.check_allowed("only an allowed device's input is injected");
      check(truth_.acting == truth_.in_control, "only the device admitted last has the keyboard");
    }
    held_.apply(item, truth_.now);
  }

  /// A digit turns to that connection; small letters are steps of the user and the clock.
  void take_own_step(std::uint8_t step, Script& script) {
    switch (step) {
      case '0':
      case '1':
      case '2':
        slot_ = step - '0';
        break;
      case '+': {
        const NodeId& device = kDevices[script.choice(kDevices.size())];
        connect(device, script.choice(2));
        break;
      }
      case 'i':
        truth_.token = shown_token_ = hub_->open_pairing_invite(truth_.now)->token;
        truth_.token_expiry = truth_.now + proto::kInviteLifetime;
        break;
      case 'c':
        hub_->close_pairing_invite();
        truth_.token.reset();
        break;
      case 'f':
        hub_->forget_all_devices();
        truth_.allowed.clear();
        truth_.in_control = nullptr;
        check(!held_.any(), "a forgotten device holds no keys");
        break;
      case 't':
        truth_.now += script.choice(200) * 1s;
        wake_all();
        break;
      default:
        break;
    }
  }

  /// Capitals are the device's steps.
  void take_device_step(std::uint8_t step, Script& script, Visit& visit) {
    switch (step) {
      case 'H':
        return visit.say(proto::Hello{{}, "Tablet", proto::kProtocolVersion, proto::Role::Client});
      case 'T':
        return visit.say(proto::Pair{shown_token_});
      case 'R':
        return visit.say(
            proto::PairRequest{proto::pairing_commitment(visit.node().bytes, kViewerNonce)});
      case 'N':
        return visit.say(proto::PairNonce{kViewerNonce});
      case 'S':
        return visit.say(proto::SelectDisplay{script.choice(4)});
      case 'K': {
        const std::uint8_t usage = script.byte(), down = script.choice(2), bits = script.choice(32);
        return visit.say(proto::Key{usage, down != 0, {bits}});
      }
      case 'M': {  // Any message.
        const std::uint8_t kind = script.byte();
        if (const auto message = proto::decode_message(kind, script.piece())) visit.say(*message);
        return;
      }
      case 'B':
        return visit.stop_reading();
      case 'L':
        return visit.leave();
      case 'a':
        return visit.answer(PairingDecision::Allow);
      case 'd':
        return visit.answer(PairingDecision::Deny);
      case 'e':
        return visit.fail_stream(script.choice(2));
      default:
        return;
    }
  }

  void connect(const NodeId& device, bool local) {
    std::optional<Visit>& visit = visits_[slot_];
    if (visit && truth_.in_control == &*visit) truth_.in_control = nullptr;
    if (visit) admitted_.erase(&*visit);
    visit.emplace(hub_, truth_, device, local, [this] { learn_displays(); });
    if (!may_open_session(*hub_, *visit, truth_.now)) visit.reset();
  }

  void wake_all() {
    int codes = 0;
    for (std::optional<Visit>& visit : visits_) {
      if (!visit) continue;
      visit->look_around();
      check(!visit->streaming() || &*visit == truth_.in_control, "video ends with control");
      codes += visit->shows_code();
    }
    check(codes <= 1, "one code shows at a time");
  }

  void read_window() {
    while (auto event = window_.try_receive()) {
      auto* prompt = std::get_if<PairingPrompt>(&*event);
      if (prompt) visits_[slot_].value().take_prompt(std::move(*prompt));
    }
  }

  Truth truth_;
  HeldInput held_;
  /// The last invite's, which a device may go on trying.
  std::string shown_token_;
  std::set<const SessionPeer*> admitted_;
  Receiver<WindowEvent> window_;
  std::shared_ptr<HostHub> hub_;
  std::optional<shared::ApprovedFile> file_;
  std::array<std::optional<Visit>, 3> visits_;
  std::size_t slot_ = 0;
};

}  // namespace

void run(ByteView input) {
  Host host;
  for (Script script(input); !script.finished();) host.take_step(script);
  host.shut_down();
}

}  // namespace dorvik::fuzz
