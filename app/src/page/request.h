// What the page asks of the program: one JSON object each, whose key "s" names the kind. A request
// with an `id` is a question, and its answer repeats the id. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dorvik::app {

using RequestId = std::uint64_t;

namespace request {

struct Connect {
  /// The host's node id.
  std::string key;
  std::string name;
  /// Pair with the link last read for this key.
  bool pair = false;
  /// Pair by code, if the host offers it on this network.
  bool request = false;
};

struct ConfirmPairCode {};

struct Send {
  /// One frame for the host, in base64.
  std::string b;
};

struct Close {};
struct Hosts {};
struct Update {};

struct Forget {
  std::string key;
};

/// Reads a pairing link.
struct Invite {
  /// Absent for the one on the clipboard.
  std::optional<std::string> link;
  RequestId id = 0;
};

/// Reads the pairing link that a start of the program brought.
struct Launch {
  RequestId id = 0;
};

struct Fullscreen {};

/// Has this computer's host program show its pairing window.
struct OpenPairing {
  RequestId id = 0;
};

/// Where the picture goes, in CSS pixels of the web view.
struct Viewport {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct Account {};

struct SignIn {
  std::string email;
  RequestId id = 0;
};

struct Verify {
  std::string email;
  std::string code;
  RequestId id = 0;
};

struct SignOut {};

struct DeleteAccount {
  RequestId id = 0;
};

}  // namespace request

using Request =
    std::variant<request::Connect, request::ConfirmPairCode, request::Send, request::Close,
                 request::Hosts, request::Update, request::Forget, request::Invite, request::Launch,
                 request::Fullscreen, request::OpenPairing, request::Viewport, request::Account,
                 request::SignIn, request::Verify, request::SignOut, request::DeleteAccount>;

std::optional<Request> parse_page_request(std::string_view text);

}  // namespace dorvik::app
