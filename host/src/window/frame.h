// The top-level window with its two pages: the main page and the walk-through. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "host/src/window/widgets.h"

namespace dorvik::host::window {

/// Starts hidden, on the main page.
class Frame {
 public:
  struct Handlers {
    Action open_viewer;
    Action pair;
    Action forget_all;
    /// The window stays unless the handler hides it.
    Action close;
    /// True when it has used the key.
    std::function<bool()> escape;
  };

  explicit Frame(const Handlers& handlers);

  GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
  void show() { gtk_widget_show(window_.get()); }
  void hide() { gtk_widget_hide(window_.get()); }
  void present() { gtk_window_present(window()); }

  void set_status_text(const std::string& text);

  /// Puts a pairing view or a prompt on the main page, and brings that to the front.
  void show_dialog_content(GtkWidget* content);
  void clear_dialog_content() { set_content(dialog_area_, nullptr); }

  void show_onboarding_page(GtkWidget* page);
  /// Goes back to the main page.
  void clear_onboarding_page();

 private:
  GtkWidget* build_main_page(const Handlers& handlers);
  void turn_to(GtkWidget* page);

  Handle<GtkWidget, gtk_widget_destroy> window_;
  GtkWidget* header_bar_ = nullptr;
  GtkWidget* stack_ = nullptr;
  GtkWidget* main_page_ = nullptr;
  GtkWidget* status_label_ = nullptr;
  GtkWidget* dialog_area_ = nullptr;
  GtkWidget* onboarding_box_ = nullptr;
};

}  // namespace dorvik::host::window
