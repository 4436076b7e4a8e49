// The web view that shows the program's page, and nothing else. The only code that knows WebKit.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/src/events.h"
#include "app/src/page/messages.h"
#include "app/src/window/rendering.h"
#include "base/src/glib.h"

namespace dorvik::app {

struct WebViewSetup {
  Path data_dir;
  std::string start_url;
  std::vector<std::string> start_up_scripts;
  RenderingMode rendering{};
  /// The log counts a page's loading time from here.
  Instant started;
};

class WebView {
 public:
  /// Begins to load the page, whose messages and navigations are posted through `proxy`.
  WebView(const WebViewSetup& setup, EventProxy proxy);
  WebView(const WebView&) = delete;

  GtkWidget* widget() const { return widget_.get(); }

  /// Does nothing in a page whose scripts have not run yet: it asks for what it needs.
  void post_to_page(const PageNotice& notice);

 private:
  void follow_loading(Instant started);

  GlibObject<GtkWidget> widget_;
  /// Messages wait here until there is a first document to run them in.
  std::vector<PageNotice> held_;
  bool has_document_ = false;
  bool is_loaded_ = false;
};

}  // namespace dorvik::app
