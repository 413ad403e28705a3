// GTK 3 backend of the class library: the keys that press a window's picture and
// a message box's button, and whether one is held down.
#include "platform/gtk/Gtk.h"

#include <gdk/gdkkeysyms.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace vcl::backend::gtk {

bool IsEnter(guint key) { return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter; }
bool IsSpace(guint key) { return key == GDK_KEY_space || key == GDK_KEY_KP_Space; }

bool HeldDown(GtkWidget* widget, guint key) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const KeyCode code = XKeysymToKeycode(x, key);
    char keys[32] = {};
    XQueryKeymap(x, keys);
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
  }
#endif
  static_cast<void>(widget);
  static_cast<void>(key);
  return false;
}

}  // namespace vcl::backend::gtk
