#include "app/src/handler/app_state.h"

#include "app/src/workers/host_program.h"
#include "base/src/log.h"
#include "base/src/overloaded.h"

namespace dorvik::app {
namespace {

const Logger kLog("dorvik_app::app");

AccountOutlets account_outlets(Shell& shell, const EventProxy& proxy) {
  const auto to_page = [&shell](auto build) {
    return [&shell, build](const auto&... fields) { shell.deliver_to_page(build(fields...)); };
  };
  return {.post = [proxy](AccountEvent event) { proxy.send(std::move(event)); },
          .account_message = to_page(account_message),
          .sign_in_answer = to_page(sign_in_answer),
          .deleted_answer = to_page(deleted_answer)};
}

}  // namespace

AppState::AppState(Shell& shell, EventProxy proxy, AppSetup setup)
    : shell_(shell),
      proxy_(std::move(proxy)),
      hosts_(std::move(setup.hosts)),
      invites_(shell, std::move(setup.launch_link)),
      connection_(shell, hosts_, invites_, setup.keystrokes),
      connector_(std::move(setup.connector)),
      account_(std::move(setup.backend), std::move(setup.data_dir),
               account_outlets(shell, proxy_)) {}

void AppState::handle_app_event(AppEvent event) {
  using namespace event;
  match(
      std::move(event),  //
      [&](LanHosts found) { hosts_.set_nearby(std::move(found.hosts)); },
      [&](const PageMessage& message) { on_page_message(message.text); },
      [&](const Navigation& navigation) { on_navigation(navigation); },
      [&](const Session& session) { connection_.handle(session); },
      [&](const SessionEnded& ended) { connection_.handle(ended); },
      [&](const BytesReceived& received) { connection_.handle(received); },
      [&](const Picture& picture) {
        const auto [width, height] = picture.size;
        kLog.info("picture {}x{}", width, height);
        shell_.deliver_to_page(picture_message(width, height));
      },
      [&](Quit) { shell_.quit(); },
      [&](HandedOver handed_over) { on_handed_over(std::move(handed_over)); },
      [&](OpenPairingDone done) { shell_.deliver_to_page(open_pairing_answer(done.ok, done.id)); },
      [&](UpdateAvailable update) {
        last_update_ = std::move(update);
        offer_update();
      },
      [&](AccountEvent result) { account_.handle(std::move(result)); });
}

void AppState::handle_close_request() {
  connection_.close_and_wait();
  shell_.quit();
}

void AppState::on_page_message(const std::string& text) {
  if (auto request = parse_page_request(text)) {
    handle_request(std::move(*request));
  } else {
    kLog.warn("unknown message from the page: {}", text);
  }
}

void AppState::on_navigation(const event::Navigation& navigation) {
  if (!navigation.allowed) {
    kLog.warn("page: navigation to {} refused", navigation.url);
  } else if (shows_a_view()) {
    kLog.warn("page: navigating to {}: the session ends", navigation.url);
    stop_current_view();
    shell_.deliver_to_page(failed_message("closed", "The page went away."));
  }
}

void AppState::on_handed_over(event::HandedOver handed_over) {
  kLog.info("started again", field("link", handed_over.link.has_value()));
  shell_.bring_to_front();
  if (handed_over.link) invites_.hand_over(std::move(*handed_over.link));
}

void AppState::handle_request(Request request) {
  using namespace request;
  match(
      std::move(request),  //
      [&](const Connect& wanted) { connect(wanted); },
      [&](ConfirmPairCode) {
        kLog.info("page: the pairing code matches");
        connection_.confirm_pair_code();
      },
      [&](const Send& frame) { send_to_host(frame); },
      [&](Close) {
        kLog.info("page: close");
        stop_current_view();
      },
      [&](Hosts) { hosts_.tell_page(); },  //
      [&](Update) { offer_update(); },
      [&](const Forget& host) {
        kLog.info("page: forget {}", host.key);
        hosts_.forget(host.key);
      },
      [&](const Invite& invite) { invites_.read(invite); },
      [&](Launch launch) { invites_.read(launch); },
      [&](Fullscreen) { shell_.deliver_to_page(fullscreen_message(shell_.toggle_fullscreen())); },
      [&](OpenPairing asked) {
        kLog.info("page: open pairing");
        start_open_pairing_thread(proxy_, asked.id);
      },
      [&](request::Viewport rect) { shell_.set_video_rect({rect.x, rect.y, rect.w, rect.h}); },
      [&](request::Account) { account_.tell_page(); },
      [&](const SignIn& asked) { account_.sign_in(asked.email, asked.id); },
      [&](const Verify& asked) { account_.verify(asked.email, asked.code, asked.id); },
      [&](SignOut) { account_.sign_out(); },
      [&](DeleteAccount asked) { account_.delete_account(asked.id); });
}

void AppState::connect(const request::Connect& request) {
  Destination destination{.key = request.key};
  if (request.pair) destination.invite = invites_.invite_for_connect(request.key);
  destination.pair_by_code =
      request.request && !destination.invite && hosts_.pairs_by_code(request.key);
  kLog.info("page: connect to {} ({})", request.name, request.key,
            field("pairing", destination.pairs()), field("request", destination.pair_by_code));

  stop_current_view();
  match(
      connector_,  //
      [&](const StartSession& start_session) { connection_.open(destination, start_session); },
      [&](FixturePlayer& fixture) {
        fixture.connect(request.name, destination, hosts_, invites_);
      });
}

void AppState::send_to_host(const request::Send& request) {
  const auto unsent = connection_.send(request);
  const auto* fixture = std::get_if<FixturePlayer>(&connector_);
  const auto* display = unsent ? std::get_if<proto::SelectDisplay>(&*unsent) : nullptr;
  if (fixture && display) fixture->select_display(display->id);
}

void AppState::offer_update() const {
  if (!last_update_) return;
  shell_.deliver_to_page(update_message(last_update_->version, last_update_->url));
}

bool AppState::shows_a_view() const {
  const auto* fixture = std::get_if<FixturePlayer>(&connector_);
  return connection_.is_open() || (fixture && fixture->is_playing());
}

void AppState::stop_current_view() {
  connection_.close();
  shell_.clear_video();
  if (auto* fixture = std::get_if<FixturePlayer>(&connector_)) fixture->stop();
}

}  // namespace dorvik::app
