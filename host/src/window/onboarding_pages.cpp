#include "host/src/window/onboarding_pages.h"

#include "host/src/shared/window_icon.h"

namespace dorvik::host::window {
namespace {

constexpr int kIconPixels = 36;
constexpr int kLeastQrPixels = 184;
/// Of a title with a device's name: at that size, more characters would widen the page.
constexpr int kTitleCharacters = 30;
constexpr int kTitleLines = 4;

GtkWidget* styled_label(const std::string& text, const char* style_class, int characters = 60) {
  return with_class(wrapping_label(text, characters), style_class);
}

GtkWidget* centred(GtkWidget* label) {
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_xalign(GTK_LABEL(label), 0.5);
  return label;
}

GtkWidget* aligned(GtkWidget* widget, GtkAlign alignment) {
  gtk_widget_set_halign(widget, alignment);
  return widget;
}

GtkWidget* lowered(GtkWidget* widget, int pixels) {
  gtk_widget_set_margin_top(widget, pixels);
  return widget;
}

/// Null without a picture.
GtkWidget* program_icon() {
  const auto picture = shared::app_icon_pixbuf(kIconPixels);
  return picture ? lowered(gtk_image_new_from_pixbuf(picture.get()), 4) : nullptr;
}

GtkWidget* qr_frame(const QrMatrix& qr) {
  const int module_pixels = (kLeastQrPixels + qr.side - 1) / qr.side;
  GtkWidget* frame = with_class(column(0, {qr_area(qr, module_pixels * qr.side)}), "onb-qr");
  return lowered(aligned(frame, GTK_ALIGN_CENTER), 6);
}

GtkWidget* code_line(Lang lang, const std::string& code) {
  const GlibText highlighted(g_markup_printf_escaped(
      R"(<span foreground="#c2410c" background="#fde7da"> %s </span>)", code.c_str()));
  const std::string markup = localized_text({lang, highlighted.get()}, Text::CodeLine);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  return with_class(label, "onb-code");
}

GtkWidget* icon_row(const char* glyph, const char* glyph_class, const std::string& text) {
  GtkWidget* icon = with_class(gtk_label_new(glyph), glyph_class);
  gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  return row(12, {icon, styled_label(text, "onb-item")});
}

GtkWidget* primary_button(const std::string& label, Action on_clicked) {
  GtkWidget* primary = button(label, std::move(on_clicked));
  shared::on_signal(primary, "map", [](GtkWidget* self) { gtk_widget_grab_focus(self); });
  return with_class(with_class(primary, "suggested-action"), "onb-primary");
}

/// The content fills the page, above a button in the bottom corner.
GtkWidget* page_of(GtkWidget* content, GtkWidget* corner_button) {
  GtkWidget* page = column(0, {});
  gtk_box_pack_start(GTK_BOX(page), content, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(page), aligned(row(12, {corner_button}), GTK_ALIGN_END), FALSE, FALSE,
                   0);
  return page;
}

}  // namespace

GtkWidget* welcome_page(Lang lang, const Invitation& invitation, Action on_close) {
  const auto text = [lang](Text which) { return localized_text({lang}, which); };
  GtkWidget* content =
      column(10, {
                     program_icon(),
                     centred(styled_label(text(Text::WelcomeTitle), "onb-title")),
                     centred(styled_label(text(Text::WelcomeBody), "onb-body", 58)),
                     qr_frame(invitation.qr),
                     code_line(lang, invitation.fingerprint),
                     centred(styled_label(text(Text::Waiting), "onb-waiting")),
                 });
  return page_of(aligned(content, GTK_ALIGN_CENTER),
                 with_class(button(text(Text::Close), std::move(on_close)), "onb-pill-button"));
}

GtkWidget* connected_page(const TextContext& texts, Action on_get_started) {
  const auto text = [&texts](Text which) { return localized_text(texts, which); };
  const auto ticked = [&text](Text which) { return icon_row("✓", "onb-check", text(which)); };
  GtkWidget* pill = styled_label("●  " + text(Text::ConnectedPill), "onb-pill");
  GtkWidget* title = styled_label(text(Text::ConnectedTitle), "onb-title", kTitleCharacters);
  GtkWidget* benefits =
      column(14, {ticked(Text::AllComputers), ticked(Text::MainDisplay), ticked(Text::NoAccount)});
  GtkWidget* content = column(12, {
                                      lowered(aligned(pill, GTK_ALIGN_START), 8),
                                      confined(title, kTitleLines),
                                      styled_label(text(Text::ConnectedBody), "onb-body"),
                                      lowered(benefits, 6),
                                  });
  return page_of(content, primary_button(text(Text::GetStarted), std::move(on_get_started)));
}

}  // namespace dorvik::host::window
