// The web view that shows the program's page, and nothing else. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/src/events.h"
#include "app/src/page/messages.h"
#include "app/src/window/rendering.h"
#include "base/src/glib.h"

namespace dorvik::app {

class SeeThroughPainter;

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
  ~WebView();

  GtkWidget* widget() const { return widget_.get(); }

  /// Does nothing in a page whose scripts have not run yet: it asks for what it needs.
  void post_to_page(const PageNotice& notice);

  /// Says whether there may be a picture under the page, for it to show.
  void set_see_through(bool see_through);

 private:
  void follow_loading(Instant started);

  GlibObject<GtkWidget> widget_;
  /// Null when WebKit paints with GL.
  std::unique_ptr<SeeThroughPainter> painter_;
  /// Messages wait here until there is a first document to run them in.
  std::vector<PageNotice> held_;
  bool has_document_ = false;
  bool is_loaded_ = false;
};

}  // namespace dorvik::app
