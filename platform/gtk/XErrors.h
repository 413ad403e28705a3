// GTK backend, what X says when things go away under us. Another client may
// destroy our window at any moment: for us that is only another way of closing
// it, so the errors of requests that were still on their way to it are let pass
// (and GDK's warning about it, GdkMessages.h). A lost display ends the process
// at once with one line on stderr and exit code 1, since nothing can be shown or
// torn down on it any more. Everything here runs on the main thread, where Xlib
// is called.
#pragma once

#include <gdk/gdk.h>

namespace vcl::backend::gtk {

// After GTK has opened its display, if it is an X display: our handlers of X
// errors and of the lost connection take over from GDK's.
void HandleXErrors();
// A window of ours: an error naming it is one of a window that may be gone.
void NoteOurWindow(GdkWindow* window);
// Another client destroyed one of our windows.
void NoteWindowDestroyedFromOutside();

}  // namespace vcl::backend::gtk
