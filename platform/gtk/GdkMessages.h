// GTK backend: what GDK says that is no news to the program, and so is not
// written. GLib takes one log writer per process: this is the one place that
// decides. Everything else GLib has to say goes out as it would have.
#pragma once

namespace vcl::backend::gtk {

// Before anything is logged, once per process. Not written:
// - GDK's warning about a window another client destroyed: for us only another
//   way of closing it (XErrors.h).
// - GDK's criticals about a seat's keyboard and pointer on a display that has no
//   seat (a Wayland compositor without input devices: headless, kiosk, remote).
//   GTK asks for the keyboard whenever it needs the keymap, at its start and for
//   each box's button, and for the pointer when a box takes the input; GDK then
//   makes a keymap of its own and goes on. There is no keyboard or pointer to be
//   had there, so they simply do nothing.
// - While GTK tears down the widgets of a window another client destroyed, what
//   GDK and GObject say of its frame clock: it went with the window on the server,
//   and the focused picture's style update, still waiting for the next frame,
//   finds it gone.
void QuietExpectedGdkMessages();
// From when GTK learns that another client destroyed a window (true) until its
// widgets are torn down (false).
void TearDownOfGoneWindow(bool underway);

}  // namespace vcl::backend::gtk
