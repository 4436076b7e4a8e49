#include "host/src/shared/window_icon.h"

#include <gtk/gtk.h>

#include "base/src/bytes.h"
#include "base/src/embedded.h"
#include "base/src/log.h"

namespace dorvik::shared {

std::span<const EmbeddedFile> embedded_icon();

namespace {

const Logger kLog("dorvik_host::window_icon");

constexpr auto kIconName = "tessary";

/// Without a size, as large as it was drawn.
Result<GlibObject<GdkPixbuf>> load_embedded_icon(std::optional<int> size) {
  const GlibObject<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  if (size) gdk_pixbuf_loader_set_size(loader.get(), *size, *size);
  const ByteView png = bytes_of(embedded_icon().front().contents);
  GlibError error;
  if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), error.out()) ||
      !gdk_pixbuf_loader_close(loader.get(), error.out())) {
    return error.failure();
  }
  return GlibObject<GdkPixbuf>(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader.get())));
}

}  // namespace

void set_window_icon() {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme && gtk_icon_theme_has_icon(theme, kIconName)) {
    gtk_window_set_default_icon_name(kIconName);
  } else if (const auto icon = load_embedded_icon(std::nullopt)) {
    gtk_window_set_default_icon(icon->get());
  } else {
    kLog.warn("window icon: {}", icon.error());
  }
}

GlibObject<GdkPixbuf> app_icon_pixbuf(int size) {
  GlibObject<GdkPixbuf> themed(gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), kIconName,
                                                        size, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr));
  if (themed) return themed;
  return load_embedded_icon(size).value_or(nullptr);
}

}  // namespace dorvik::shared
