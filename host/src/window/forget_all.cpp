#include "host/src/window/forget_all.h"

#include "base/src/log.h"

namespace dorvik::host::window {
namespace {

const Logger kLog("dorvik_host::window");

}  // namespace

void confirm_forget_all(GtkWindow* parent, Action forget) {
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                             "Forget all paired devices? They will have to pair again to connect.");
  shared::on_signal(dialog, "response",
                    [forget = std::move(forget)](GtkWidget* self, int response) {
                      gtk_widget_destroy(self);
                      if (response != GTK_RESPONSE_YES) return;
                      kLog.info("forgetting all paired devices");
                      forget();
                    });
  gtk_widget_show(dialog);
}

}  // namespace dorvik::host::window
