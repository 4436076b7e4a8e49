// The QR code of an invite, and the view that shows it on the main page. Main thread only.
#pragma once

#include <string>

#include "host/src/window/qr_matrix.h"
#include "host/src/window/widgets.h"

namespace dorvik::host::window {

/// All that is shown of an open invite.
struct Invitation {
  std::string link;
  QrMatrix qr;
  std::string host_name;
  std::string fingerprint;
};

/// A square of `pixels`, with the code in its middle at a whole number of pixels a module.
GtkWidget* qr_area(QrMatrix qr, int pixels);

GtkWidget* pairing_view(const Invitation& invitation, GtkWidget* countdown, Action on_cancel);

}  // namespace dorvik::host::window
