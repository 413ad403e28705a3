// GTK 3 backend of the class library, application part. The main form is shown as
// it is and resources are the program's embedded ones (BackendDefaults.cpp).
// Implements: Connect, SetTitle, RunLoop, Quit, ShowMessageBox, the application's
// Destroy.
//
// GDK takes the window system in its own order: a Wayland session's compositor
// first, so the window is drawn at the screen's scale, pixel for pixel (under
// XWayland a scaled screen has it enlarged blurrily), and X11 elsewhere. Where
// Wayland has it, the compositor places the window. GDK_BACKEND=x11 asks for
// XWayland, where the window keeps its place. The program's id, the menu
// entry's, is its Wayland app id and its X11 class.
// Ending: SIGINT, SIGTERM and SIGHUP end the message loop as closing the window
// does, with 128 + the signal's number as the exit code, at any moment
// (platform/posix/EndingSignals.h). What X says when our window or the display
// goes away is XErrors.h's business.
#include <glib-unix.h>

#include <string>

#include "platform/gtk/GdkMessages.h"
#include "platform/gtk/Gtk.h"
#include "platform/gtk/XErrors.h"
#include "platform/posix/EndingSignals.h"

namespace vcl::backend {

namespace {

// Ends the program as closing its window does, with the shell's exit code for the
// signal, if the watch passed one on.
void TakeEndingSignal(NativeApplication& application) {
  if (const int number = posix_signals::TakeEndingSignal()) {
    application.events.SetExitCode(128 + number);
    application.events.Terminate();
  }
}

gboolean OnEndingSignal(gint, GIOCondition, gpointer application) {
  TakeEndingSignal(*static_cast<NativeApplication*>(application));
  return G_SOURCE_CONTINUE;
}

// The box acts on a key (its OK button, Escape) only as the class library allows:
// the Enter that opened it, held on, repeats into it on X11 and presses nothing.
gboolean OnBoxKeyPress(GtkWidget*, GdkEventKey* event, gpointer events) {
  return !static_cast<const MessageBoxEvents*>(events)->KeyDown(gtk::KeyOf(event->keyval), false);
}

gboolean OnBoxKeyRelease(GtkWidget*, GdkEventKey* event, gpointer events) {
  return !static_cast<const MessageBoxEvents*>(events)->KeyUp(gtk::KeyOf(event->keyval));
}

// The window a box belongs to, and stays over: a box still open (a box raised
// from inside another's nested loop belongs to that one), else the window of
// ours the user is working in, else any of ours on the screen; the owner window
// where none is. The owner is never shown, so a box with only it as parent is
// nobody's child to the window manager (no WM_TRANSIENT_FOR on X11, no parent
// on Wayland), and a click on the window behind may raise that window over it.
GtkWindow* BoxParent(const NativeApplication& application) {
  auto onScreen = [](GtkWindow* window) {
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    return gtk_widget_get_mapped(GTK_WIDGET(window)) && shown &&
           (gdk_window_get_state(shown) & GDK_WINDOW_STATE_ICONIFIED) == 0;
  };
  for (auto box = application.openBoxes.rbegin(); box != application.openBoxes.rend(); ++box) {
    if (onScreen(GTK_WINDOW(*box))) return GTK_WINDOW(*box);
  }
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_WIDGET(window) == application.owner || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        !onScreen(window)) {
      continue;
    }
    if (gtk_window_is_active(window)) {
      found = window;
      break;
    }
    if (!found) found = window;
  }
  g_list_free(toplevels);
  return found ? found : GTK_WINDOW(application.owner);
}

}  // namespace

void Destroy(NativeApplication* application) {
  if (application->signalSource != 0) g_source_remove(application->signalSource);
  if (application->owner) gtk_widget_destroy(application->owner);
  delete application;
}

ApplicationPtr Connect(ApplicationEvents events) {
  // Before GTK starts any thread of its own, so that none of them takes a signal.
  const int signalled = posix_signals::WatchEndingSignals();
  gtk::QuietExpectedGdkMessages();
  // Before GDK names any window: the app id a Wayland compositor matches to the
  // menu entry, and X11's WM_CLASS, name and class, that StartupWMClass names.
  // (GDK's start makes the class of the name, capitalised, so the class comes after.)
  g_set_prgname(TESSARINE_APP_ID);
  if (!gtk_init_check(nullptr, nullptr)) throw EStartupError("cannot open display");
  gdk_set_program_class(TESSARINE_APP_ID);
  gtk::HandleXErrors();

  ApplicationPtr application(new NativeApplication, &Destroy);
  application->events = std::move(events);
  application->owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (signalled >= 0) application->signalSource = g_unix_fd_add(signalled, G_IO_IN, OnEndingSignal, application.get());
  GList* icons = gtk::IconPixbufs();
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  return application;
}

void SetTitle(NativeApplication& application, std::string_view title) {
  const std::string text(title);
  // GLib takes the application name once; the owner window carries it too.
  if (!application.nameSet) g_set_application_name(text.c_str());
  application.nameSet = true;
  gtk_window_set_title(GTK_WINDOW(application.owner), text.c_str());
}

void RunLoop(NativeApplication& application) {
  if (!application.quitting) {
    gtk_main();
    application.quitting = false;
  }
  application.events.LoopEnded();
  // A signal that came while the teardown waited (for a sound server that does
  // not answer, say) arrived after the loop that would have taken it: its exit
  // code still holds, as the program ends because of it.
  TakeEndingSignal(application);
}

// Like a posted quit message: the loop ends once the handler that asked has
// returned, and the message boxes open in it end as a quit message ends them.
void Quit(NativeApplication& application) {
  application.quitting = true;
  for (GtkWidget* box : application.openBoxes) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NONE);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void ShowMessageBox(NativeApplication* application, std::string_view text, std::string_view caption, MessageIcon icon,
                    MessageBoxEvents events) {
  if (application && application->quitting) return;
  const std::string message(text);
  const std::string title(caption);
  const bool stop = icon == MessageIcon::Stop;
  GtkWindow* parent = application ? BoxParent(*application) : nullptr;
  const bool parentShown = parent && GTK_WIDGET(parent) != application->owner;
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, stop ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  // Over its window; on the screen where it has none (centred on the monitor
  // under the pointer, which a display without a seat does not have).
  gtk_window_set_position(GTK_WINDOW(box), parentShown ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (stop) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), image);
    gtk_widget_show(image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk::ReportHeldKeys(box, events.KeyDown);
  g_signal_connect(box, "key-press-event", G_CALLBACK(OnBoxKeyPress), &events);
  g_signal_connect(box, "key-release-event", G_CALLBACK(OnBoxKeyRelease), &events);
  if (application) application->openBoxes.push_back(box);
  // A modal run keeps the main loop turning, so timers go on ticking behind it.
  gtk_dialog_run(GTK_DIALOG(box));
  if (application) std::erase(application->openBoxes, box);
  gtk_widget_destroy(box);
}

}  // namespace vcl::backend
