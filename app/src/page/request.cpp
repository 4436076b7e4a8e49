#include "app/src/page/request.h"

#include "base/src/json.h"

namespace dorvik::app {
namespace {

std::optional<Request> read_request(JsonRecord& fields) {
  using namespace request;
  const auto text = [&](std::string_view key) { return fields.required<std::string>(key); };
  const auto flag = [&](std::string_view key) { return fields.defaulted<bool>(key); };
  const auto number = [&](std::string_view key) { return fields.required<double>(key); };
  const auto id = [&] { return fields.required<RequestId>("id"); };

  const std::string tag = text("s");
  if (tag == "connect") return Connect{text("key"), text("name"), flag("pair"), flag("request")};
  if (tag == "confirmpaircode") return ConfirmPairCode{};
  if (tag == "send") return Send{text("b")};
  if (tag == "close") return Close{};
  if (tag == "hosts") return Hosts{};
  if (tag == "update") return Update{};
  if (tag == "forget") return Forget{text("key")};
  if (tag == "invite") return Invite{fields.optional<std::string>("link"), id()};
  if (tag == "launch") return Launch{id()};
  if (tag == "fullscreen") return Fullscreen{};
  if (tag == "openpairing") return OpenPairing{id()};
  if (tag == "viewport") return Viewport{number("x"), number("y"), number("w"), number("h")};
  if (tag == "account") return request::Account{};
  if (tag == "signin") return SignIn{text("email"), id()};
  if (tag == "verify") return Verify{text("email"), text("code"), id()};
  if (tag == "signout") return SignOut{};
  if (tag == "deleteaccount") return DeleteAccount{id()};
  return std::nullopt;
}

}  // namespace

std::optional<Request> parse_page_request(std::string_view text) {
  const auto json = parse_json(text);
  if (!json) return std::nullopt;
  JsonRecord fields(*json, "enum Request");
  return fields.finish(read_request(fields)).value_or(std::nullopt);
}

}  // namespace dorvik::app
