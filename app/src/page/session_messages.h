// Puts the events and the failure of one connection into the page's terms. Its owner guards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/src/page/messages.h"
#include "base/src/clock.h"
#include "viewer/src/session/types.h"

namespace dorvik::app {

class PageSessionState {
 public:
  /// `pairing` says whether this connection pairs, by link or by code.
  PageSessionState(bool pairing, Instant now) : pairing_(pairing), last_stats_(now) {}

  /// Counts video towards the next statistics.
  void add_bytes(std::uint64_t bytes) { bytes_ += bytes; }

  std::vector<PageNotice> session_to_page_messages(const viewer::SessionEvent& event, Instant now);

  PageNotice session_failed_message(const viewer::SessionError& error) const;

 private:
  PageNotice take_stats(std::uint64_t rtt_micros, Instant now);

  bool pairing_;
  bool admitted_ = false;
  std::string host_name_;
  /// The two counts run from this instant.
  Instant last_stats_;
  std::uint64_t bytes_ = 0;
  std::uint64_t frames_dropped_ = 0;
};

}  // namespace dorvik::app
