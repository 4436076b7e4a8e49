// What the web view loads, and the rules that keep it to the program's own page. Safe on any
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/src/events.h"
#include "app/src/options.h"

namespace dorvik::app {

inline constexpr const char* kPageScheme = "dorvik";

/// The web view's message channel behind the page's `window.ipc`.
inline constexpr const char* kPageChannel = "ipc";

std::string start_url(const AppOptions& options);

/// To be run in the main frame before the page's own scripts, in this order.
std::vector<std::string> start_up_scripts(const AppOptions& options);

/// Posts the text as a `PageMessage`, provided that `page_url` is the program's own page.
void accept_page_message(const EventProxy& proxy, std::string_view page_url, std::string text);

/// Whether the web view may go there. Either way the event handler is told.
bool allow_navigation(const EventProxy& proxy, std::string url);

/// For a link that wants a new window: the browser gets it if it is https, and otherwise nobody.
void open_external_link(const std::string& url);

}  // namespace dorvik::app
