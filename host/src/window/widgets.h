// The few kinds of widget that the pages are made of. Main thread only.
//
// Every function here and in the pages returns a floating widget, for a container to adopt.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "host/src/shared/gtk.h"

namespace dorvik::host::window {

using Action = std::function<void()>;

/// Null children are left out.
GtkWidget* column(int spacing, std::initializer_list<GtkWidget*> children);
GtkWidget* row(int spacing, std::initializer_list<GtkWidget*> children);

/// Takes the place of all that `box` holds, and is shown. Null leaves the box empty.
void set_content(GtkWidget* box, GtkWidget* content);

GtkWidget* with_class(GtkWidget* widget, const char* style_class);

/// Left aligned. The text is never read as markup.
GtkWidget* plain_label(const std::string& text);
GtkWidget* wrapping_label(const std::string& text, int most_characters_wide);

/// For a label with a name that a stranger chose: however long that is, it takes at most so many
/// lines and does not widen the window. The middle gives way, so our own words stay.
GtkWidget* confined(GtkWidget* label, int most_lines);

/// An underscore marks the mnemonic.
GtkWidget* button(const std::string& label, Action on_clicked);
GtkWidget* button_pair_row(GtkWidget* first, GtkWidget* second);

}  // namespace dorvik::host::window
