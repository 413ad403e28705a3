// GTK 3 backend of the class library: GDK's keys as the class library knows them,
// and the keys already down when a window or a box takes the focus.
#include <gdk/gdkkeysyms.h>

#include "platform/gtk/Gtk.h"
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace vcl::backend::gtk {

namespace {

// Whether the key is held down now, as far as the window system says.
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

}  // namespace

Key KeyOf(guint keyval) {
  if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) return Key::Enter;
  if (keyval == GDK_KEY_space || keyval == GDK_KEY_KP_Space) return Key::Space;
  return Key::Other;
}

void ReportHeldKeys(GtkWidget* widget, const std::function<void(Key key, bool repeat)>& keyDown) {
  if (HeldDown(widget, GDK_KEY_Return)) keyDown(Key::Enter, true);
  if (HeldDown(widget, GDK_KEY_space)) keyDown(Key::Space, true);
}

}  // namespace vcl::backend::gtk
