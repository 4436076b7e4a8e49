#include "host/src/window/pairing_view.h"

#include <algorithm>

#include "base/src/log.h"

namespace dorvik::host::window {
namespace {

const Logger kLog("dorvik_host::window");

constexpr int kQrPixels = 240;

void draw_pairing_qr(GtkWidget* area, cairo_t* canvas, const QrMatrix& qr) {
  const int width = gtk_widget_get_allocated_width(area);
  const int height = gtk_widget_get_allocated_height(area);
  const int module = std::max(std::min(width, height) / qr.side, 1);
  const int left = (width - qr.side * module) / 2;
  const int top = (height - qr.side * module) / 2;

  // Black on white whatever the theme: many scanners cannot read the reverse.
  cairo_set_source_rgb(canvas, 1, 1, 1);
  cairo_paint(canvas);
  cairo_set_source_rgb(canvas, 0, 0, 0);
  for (int y = 0; y < qr.side; ++y) {
    for (int x = 0; x < qr.side; ++x) {
      if (!qr.is_dark(y, x)) continue;
      cairo_rectangle(canvas, left + x * module, top + y * module, module, module);
    }
  }
  cairo_fill(canvas);
}

void copy_link(const std::string& link) {
  shared::write_clipboard_text(link);
  kLog.info("pairing link copied");
}

}  // namespace

GtkWidget* qr_area(QrMatrix qr, int pixels) {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, pixels, pixels);
  shared::on_signal(area, "draw", [qr = std::move(qr)](GtkWidget* self, cairo_t* canvas) {
    draw_pairing_qr(self, canvas, qr);
    return false;
  });
  return area;
}

GtkWidget* pairing_view(const Invitation& invitation, GtkWidget* countdown, Action on_cancel) {
  GtkWidget* copy = button("_Copy link", [link = invitation.link] { copy_link(link); });
  return column(8, {
                       plain_label("Scan with Tessary on your phone or tablet"),
                       qr_area(invitation.qr, kQrPixels),
                       plain_label(invitation.host_name),
                       plain_label("Host " + invitation.fingerprint),
                       countdown,
                       button_pair_row(copy, button("Ca_ncel", std::move(on_cancel))),
                   });
}

}  // namespace dorvik::host::window
