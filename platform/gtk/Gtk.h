// What the GTK backend's files share: the application's native state (kept by
// Application.cpp), and the helpers one part lends another. The one place that
// includes GTK's headers for them.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/Backend.h"

namespace vcl::backend {

struct NativeApplication {
  ApplicationEvents events;
  GtkWidget* owner = nullptr;  // never shown: the parent of message boxes
  guint signalSource = 0;      // the loop's watch for an ending signal; 0 without one
  bool nameSet = false;
  bool quitting = false;  // Quit came and the loop has not ended yet
  std::vector<GtkWidget*> openBoxes;
};

namespace gtk {

// The program's icon at each size it holds, for gtk_window_set_default_icon_list;
// the caller frees the list. Empty when the icon does not decode.
GList* IconPixbufs();

// A GDK key value as the class library knows it.
Key KeyOf(guint keyval);
// Reports Enter and Space to `keyDown` as repeats where they are held down now,
// for a window or box that takes the focus: on X11 the server keeps repeating a
// key held down into whatever window takes the focus, and GDK marks no repeat.
// Wayland repeats only keys pressed in the window, so there a key down at
// focus-in comes no further, and nothing is reported.
void ReportHeldKeys(GtkWidget* widget, const std::function<void(Key key, bool repeat)>& keyDown);

}  // namespace gtk
}  // namespace vcl::backend
