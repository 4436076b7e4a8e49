// The one way in to the main thread: other threads and the toolkit's callbacks post events, which
// the event handler takes one at a time, in the order of posting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/src/account/workers.h"
#include "app/src/decode/picture_size.h"
#include "app/src/page/request.h"
#include "app/src/update.h"
#include "base/src/channel.h"
#include "viewer/src/lan.h"
#include "viewer/src/session/types.h"

namespace dorvik::app {

/// Counts the connections of a run from 1, so that one's late events are not taken for the next's.
using SessionId = std::uint64_t;

namespace event {

/// All the hosts that are on this network now.
struct LanHosts {
  std::vector<viewer::HostEntry> hosts;
};

struct PageMessage {
  std::string text;
};

struct Navigation {
  std::string url;
  bool allowed = false;
};

struct Session {
  SessionId session = 0;
  viewer::SessionEvent event;
};

struct SessionEnded {
  SessionId session = 0;
  Result<void, viewer::SessionError> outcome;
};

struct Picture {
  PictureSize size;
};

/// The video that has gone to the decoder since the last such event.
struct BytesReceived {
  SessionId session = 0;
  std::uint64_t bytes = 0;
};

struct Quit {};

/// The program was started again, perhaps with a pairing link.
struct HandedOver {
  std::optional<std::string> link;
};

struct OpenPairingDone {
  RequestId id = 0;
  bool ok = false;
};

}  // namespace event

using AppEvent =
    std::variant<event::LanHosts, event::PageMessage, event::Navigation, event::Session,
                 event::SessionEnded, event::Picture, event::BytesReceived, event::Quit,
                 event::HandedOver, event::OpenPairingDone, UpdateAvailable, AccountEvent>;

/// Copy it to any thread. Posting never waits, and an event for a loop that has ended is dropped.
using EventProxy = Sender<AppEvent>;

}  // namespace dorvik::app
