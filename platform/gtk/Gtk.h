// What the GTK backend's files share: the application's native state (kept by
// Application.cpp), and the helpers one part lends another. The one place that
// includes GTK's headers for them.
#pragma once

#include <gtk/gtk.h>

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

// The keys that press a window's picture, and a box's button, from the keyboard.
bool IsEnter(guint key);
bool IsSpace(guint key);
// Whether the key is held down now, as far as the window system says: on X11 the
// server keeps repeating a key held down into whatever window takes the focus.
// Wayland repeats only keys pressed in the window, so there a key down at
// focus-in comes no further, and this says no.
bool HeldDown(GtkWidget* widget, guint key);

}  // namespace gtk
}  // namespace vcl::backend
