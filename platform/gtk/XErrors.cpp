#include "platform/gtk/XErrors.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace vcl::backend::gtk {

namespace {

// Xlib's handlers take no data of ours, so what they need lives here, once per process.
struct XErrorState {
  // The windows this program made, by X id, kept after they are gone.
  std::vector<XID> ourWindows;
  bool windowDestroyedFromOutside = false;
  XErrorHandler gdkHandler = nullptr;
  int renderErrorBase = -1;  // no RENDER extension
  // A "no such resource" error that came before the news of a destroyed window
  // could have: the news may be waiting in the event queue behind it.
  std::optional<XErrorEvent> held;
  Display* heldDisplay = nullptr;
};

XErrorState& State() {
  static XErrorState state;
  return state;
}

// Xlib calls this when the connection to the X server breaks, and ends the
// process itself if we return; GDK's own handler says it in several lines.
int OnDisplayLost(Display*) {
  std::fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
  _exit(1);
}

// The requests that fail once another client destroyed our window: those naming
// the window, and those naming what the server freed with it (the picture cairo
// draws through, say). GDK would end the process on any of them.
bool IsGoneResourceError(const XErrorEvent& error) {
  constexpr int kRenderBadPicture = 1;
  const int renderBase = State().renderErrorBase;
  return error.error_code == BadWindow || error.error_code == BadDrawable || error.error_code == BadPixmap ||
         error.error_code == BadGC || (renderBase >= 0 && error.error_code == renderBase + kRenderBadPicture);
}

// Runs once the events already received have been handled: by then a window
// destroyed from outside has said so, and the held error was its fallout;
// otherwise it is a fault of ours, which GDK reports and ends the process on.
gboolean JudgeHeldError(gpointer) {
  XErrorState& state = State();
  XErrorEvent error = *std::exchange(state.held, std::nullopt);
  if (!state.windowDestroyedFromOutside && state.gdkHandler) state.gdkHandler(state.heldDisplay, &error);
  return G_SOURCE_REMOVE;
}

int OnXError(Display* display, XErrorEvent* error) {
  XErrorState& state = State();
  if (!IsGoneResourceError(*error)) return state.gdkHandler ? state.gdkHandler(display, error) : 0;
  const auto& ours = state.ourWindows;
  const bool ourWindow = std::find(ours.begin(), ours.end(), error->resourceid) != ours.end();
  if (ourWindow || state.windowDestroyedFromOutside || state.held) return 0;
  state.held = *error;
  state.heldDisplay = display;
  g_idle_add(JudgeHeldError, nullptr);
  return 0;
}

}  // namespace

void HandleXErrors() {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  XErrorState& state = State();
  // Once: a second time GDK's handler would be found to be ours.
  if (!GDK_IS_X11_DISPLAY(gdkDisplay) || state.gdkHandler) return;
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  XSetIOErrorHandler(OnDisplayLost);
  int opcode = 0;
  int eventBase = 0;
  if (!XQueryExtension(display, "RENDER", &opcode, &eventBase, &state.renderErrorBase)) state.renderErrorBase = -1;
  state.gdkHandler = XSetErrorHandler(OnXError);
}

void NoteOurWindow(GdkWindow* window) {
  if (GDK_IS_X11_WINDOW(window)) State().ourWindows.push_back(gdk_x11_window_get_xid(window));
}

void NoteWindowDestroyedFromOutside() { State().windowDestroyedFromOutside = true; }

}  // namespace vcl::backend::gtk
