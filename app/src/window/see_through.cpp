#include "app/src/window/see_through.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "host/src/shared/gtk.h"

namespace dorvik::app {
namespace {

/// The page's background is all or nothing, so its first pixel tells.
bool is_opaque(cairo_surface_t* snapshot) {
  const auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(snapshot));
  return !pixels || *pixels >> 24 == 0xFF;
}

/// The tiles that hold anything, in the widget's coordinates.
cairo_region_t* find_ink(cairo_surface_t* snapshot, int scale) {
  constexpr int kTile = 32;
  const int side = kTile * scale;
  const int width = cairo_image_surface_get_width(snapshot);
  const int height = cairo_image_surface_get_height(snapshot);
  const std::ptrdiff_t stride = cairo_image_surface_get_stride(snapshot) / 4;
  const auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(snapshot));
  const auto has_ink = [&](int left, int top) {
    for (int y = top; y < std::min(top + side, height); ++y) {
      const std::span row(pixels + y * stride + left, std::min(side, width - left));
      if (std::ranges::any_of(row, std::identity())) return true;
    }
    return false;
  };

  cairo_region_t* ink = cairo_region_create();
  for (int top = 0; top < height; top += side) {
    for (int left = 0; left < width; left += side) {
      const cairo_rectangle_int_t tile{left / scale, top / scale, kTile, kTile};
      if (has_ink(left, top)) cairo_region_union_rectangle(ink, &tile);
    }
  }
  return ink;
}

}  // namespace

SeeThroughPainter::SeeThroughPainter(WebKitWebView* view) : widget_(GTK_WIDGET(view)) {
  // Only WebKit invalidates the view's own window: a new picture under it does not.
  shared::on_signal(view, "realize", [this](GtkWidget* widget) {
    static constexpr const char* kPainter = "see-through-painter";
    GdkWindow* own_window = gtk_widget_get_window(widget);
    g_object_set_data(G_OBJECT(own_window), kPainter, this);
    gdk_window_set_invalidate_handler(own_window, [](GdkWindow* window, cairo_region_t* changed) {
      static_cast<SeeThroughPainter*>(g_object_get_data(G_OBJECT(window), kPainter))
          ->on_page_changed(changed);
    });
  });
  shared::on_signal(view, "draw", [this](GtkWidget*, cairo_t* canvas) {
    if (!snapshot_) return false;
    cairo_set_source_surface(canvas, snapshot_.get(), 0, 0);
    gdk_cairo_region(canvas, inked_.get());
    cairo_fill(canvas);
    return true;
  });
}

void SeeThroughPainter::set_wanted(bool wanted) {
  if (std::exchange(wanted_, wanted) == wanted) return;
  const cairo_rectangle_int_t all{.width = gtk_widget_get_allocated_width(widget_),
                                  .height = gtk_widget_get_allocated_height(widget_)};
  on_page_changed(Region(cairo_region_create_rectangle(&all)).get());
}

void SeeThroughPainter::on_page_changed(const cairo_region_t* changed) {
  if (!wanted_ && !snapshot_) return;
  cairo_region_union(changed_.get(), changed);
  ask_for_snapshot();
}

void SeeThroughPainter::ask_for_snapshot() {
  if (awaited_ || cairo_region_is_empty(changed_.get())) return;
  awaited_ = std::exchange(changed_, Region(cairo_region_create()));
  constexpr auto kOptions =
      static_cast<WebKitSnapshotOptions>(WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND |
                                         WEBKIT_SNAPSHOT_OPTIONS_INCLUDE_SELECTION_HIGHLIGHTING);
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(widget_), WEBKIT_SNAPSHOT_REGION_VISIBLE, kOptions, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer self) {
        static_cast<SeeThroughPainter*>(self)->on_snapshot(
            Surface(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr)));
      },
      this);
}

void SeeThroughPainter::on_snapshot(Surface snapshot) {
  if (snapshot && (wanted_ || !is_opaque(snapshot.get()))) {
    const int scale = gtk_widget_get_scale_factor(widget_);
    cairo_surface_set_device_scale(snapshot.get(), scale, scale);
    inked_.reset(find_ink(snapshot.get(), scale));
    snapshot_ = std::move(snapshot);
  } else {
    snapshot_.reset();
  }
  // Through the parent, which lies at the same place, so as not to pass for a change of the page.
  gdk_window_invalidate_region(gtk_widget_get_parent_window(widget_), awaited_.get(), true);
  awaited_.reset();
  ask_for_snapshot();
}

}  // namespace dorvik::app
