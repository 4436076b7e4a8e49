// Lets a page turn see-through when WebKit paints without GL. Main thread only.
//
// There WebKit (seen in 2.50) lays each repainted piece of the page over the old pixels instead of
// replacing them, so whatever was once opaque stays on top of the picture for good. A snapshot has
// no such past: for as long as the page may be see-through, the newest is drawn in its place.
#pragma once

#include <webkit2/webkit2.h>

#include "base/src/handle.h"

namespace dorvik::app {

/// Lives as long as the main loop runs.
class SeeThroughPainter {
 public:
  explicit SeeThroughPainter(WebKitWebView* view);
  SeeThroughPainter(const SeeThroughPainter&) = delete;

  /// Once unwanted, it still carries on until the page has turned opaque.
  void set_wanted(bool wanted);

 private:
  using Region = Handle<cairo_region_t, cairo_region_destroy>;
  using Surface = Handle<cairo_surface_t, cairo_surface_destroy>;

  void on_page_changed(const cairo_region_t* changed);
  void ask_for_snapshot();
  void on_snapshot(Surface snapshot);

  GtkWidget* widget_;
  bool wanted_ = false;
  /// Null while WebKit draws the page itself.
  Surface snapshot_;
  /// Where the snapshot is not wholly transparent. Only that is laid over each new picture.
  Region inked_;
  /// What the snapshot on its way will change; null when none is.
  Region awaited_;
  /// What has changed since that one was asked for.
  Region changed_{cairo_region_create()};
};

}  // namespace dorvik::app
