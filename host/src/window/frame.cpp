#include "host/src/window/frame.h"

#include "base/src/embedded.h"
#include "base/src/log.h"
#include "host/src/shared/window_icon.h"
#include "host/src/window_event.h"

namespace dorvik::host::window {

std::span<const EmbeddedFile> embedded_style();

namespace {

const Logger kLog("dorvik_host::window");

constexpr const char* kTitle = "Tessary";

void install_style() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  const std::string_view css = embedded_style().front().contents;
  const GlibObject<GtkCssProvider> provider(gtk_css_provider_new());
  GlibError error;
  if (!gtk_css_provider_load_from_data(provider.get(), css.data(), std::ssize(css), error.out())) {
    kLog.error("onboarding style: {}", error.failure().error());
    return;
  }
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

Frame::Frame(const Handlers& handlers) {
  shared::set_window_icon();
  install_style();

  header_bar_ = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header_bar_), kTitle);
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_bar_), TRUE);

  main_page_ = build_main_page(handlers);
  onboarding_box_ = with_class(column(0, {}), "onb-page");
  gtk_widget_set_size_request(onboarding_box_, 640, 500);

  // Not homogeneous, so that the window takes the size of the page it shows.
  stack_ = gtk_stack_new();
  gtk_stack_set_homogeneous(GTK_STACK(stack_), FALSE);
  gtk_stack_add_named(GTK_STACK(stack_), main_page_, "main");
  gtk_stack_add_named(GTK_STACK(stack_), onboarding_box_, "onboarding");

  window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window(), kTitle);
  gtk_window_set_resizable(window(), FALSE);
  gtk_window_set_titlebar(window(), header_bar_);
  gtk_container_add(GTK_CONTAINER(window()), stack_);
  gtk_widget_show_all(header_bar_);
  gtk_widget_show_all(stack_);

  shared::on_signal(window(), "key-press-event",
                    [escape = handlers.escape](GtkWidget*, GdkEventKey* key) {
                      return key->keyval == GDK_KEY_Escape && escape();
                    });
  shared::on_signal(window(), "delete-event", [close = handlers.close](GtkWidget*, GdkEvent*) {
    close();
    return true;
  });
}

GtkWidget* Frame::build_main_page(const Handlers& handlers) {
  status_label_ = confined(wrapping_label(status_text({}), 36), 1);
  dialog_area_ = column(8, {});
  gtk_widget_set_size_request(dialog_area_, 240, -1);
  GtkWidget* buttons = row(
      8, {button("_Open Tessary", handlers.open_viewer), button("_Pair a device…", handlers.pair),
          button("_Forget all paired devices", handlers.forget_all)});
  GtkWidget* page = column(8, {status_label_, dialog_area_, buttons});
  gtk_container_set_border_width(GTK_CONTAINER(page), 16);
  return page;
}

void Frame::set_status_text(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(status_label_), text.c_str());
}

void Frame::show_dialog_content(GtkWidget* content) {
  set_content(dialog_area_, content);
  turn_to(main_page_);
  present();
}

void Frame::show_onboarding_page(GtkWidget* page) {
  set_content(onboarding_box_, page);
  turn_to(onboarding_box_);
  present();
}

void Frame::clear_onboarding_page() {
  set_content(onboarding_box_, nullptr);
  turn_to(main_page_);
}

void Frame::turn_to(GtkWidget* page) {
  gtk_stack_set_visible_child(GTK_STACK(stack_), page);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header_bar_),
                                       page == onboarding_box_ ? ":close" : nullptr);
}

}  // namespace dorvik::host::window
