#include "host/src/window/widgets.h"

namespace dorvik::host::window {
namespace {

GtkWidget* box(GtkOrientation orientation, int spacing,
               std::initializer_list<GtkWidget*> children) {
  GtkWidget* box = gtk_box_new(orientation, spacing);
  for (GtkWidget* child : children) {
    if (child) gtk_container_add(GTK_CONTAINER(box), child);
  }
  return box;
}

}  // namespace

GtkWidget* column(int spacing, std::initializer_list<GtkWidget*> children) {
  return box(GTK_ORIENTATION_VERTICAL, spacing, children);
}

GtkWidget* row(int spacing, std::initializer_list<GtkWidget*> children) {
  return box(GTK_ORIENTATION_HORIZONTAL, spacing, children);
}

void set_content(GtkWidget* box, GtkWidget* content) {
  gtk_container_foreach(
      GTK_CONTAINER(box), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); }, nullptr);
  if (!content) return;
  gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
  gtk_widget_show_all(content);
}

GtkWidget* with_class(GtkWidget* widget, const char* style_class) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), style_class);
  return widget;
}

GtkWidget* plain_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

GtkWidget* wrapping_label(const std::string& text, int most_characters_wide) {
  GtkWidget* label = plain_label(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), most_characters_wide);
  return label;
}

GtkWidget* confined(GtkWidget* label, int most_lines) {
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_lines(GTK_LABEL(label), most_lines);
  return label;
}

GtkWidget* button(const std::string& label, Action on_clicked) {
  GtkWidget* button = gtk_button_new_with_mnemonic(label.c_str());
  shared::on_signal(button, "clicked",
                    [on_clicked = std::move(on_clicked)](GtkButton*) { on_clicked(); });
  return button;
}

GtkWidget* button_pair_row(GtkWidget* first, GtkWidget* second) { return row(8, {first, second}); }

}  // namespace dorvik::host::window
