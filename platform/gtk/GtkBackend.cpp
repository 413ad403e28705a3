// GTK 3 backend of the class library. Implements everything in Backend.h, on X11
// by preference (GDK is asked for X11 first, so the window keeps its place under
// XWayland); the main form is shown as it is and resources are the program's
// embedded ones (BackendDefaults.cpp).
//
// What a repaint shows: GTK draws a widget only from its "draw" signal, so a Draw
// is kept as a pending copy and put on screen by the next "draw", once. Any later
// "draw" the window system asks for shows the form's background, exactly as an
// uncovered part of the window would show until the next tick. On a scaled
// screen (GDK_SCALE=2) copies are enlarged pixel for pixel, never smoothed.
//
// Ending: SIGINT, SIGTERM and SIGHUP end the message loop as closing the window
// does, with 128 + the signal's number as the exit code. They are taken by a
// thread of their own, so they act at any moment, not only while the loop
// turns: should the program not have ended a short while after one (a step of
// its teardown that hangs), or should a second one come, the process ends at
// once with that code. A window destroyed by another client closes the form,
// and the errors of requests that were still on their way to it are ignored;
// a lost display ends the process at once with one line on stderr and exit
// code 1, since nothing can be shown or torn down on it any more. A hidden
// window leaves the screen at once, before any step of the teardown that may
// take a while.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Forms.h"
#include "platform/IconFile.h"

namespace vcl::backend {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

TColor ButtonFaceColor(GtkWidget* widget) {
  GdkRGBA rgba{0.965, 0.961, 0.957, 1.0};
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_background_color(style, GTK_STATE_FLAG_NORMAL, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (rgba.alpha == 0.0) gtk_style_context_lookup_color(style, "theme_bg_color", &rgba);
  auto channel = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
  return RGBColor(channel(rgba.red), channel(rgba.green), channel(rgba.blue));
}

// Nearest-neighbour, so a scaled screen shows each pixel as a sharp square.
void PaintSurface(cairo_t* cr, cairo_surface_t* surface, int x, int y) {
  cairo_set_source_surface(cr, surface, x, y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
}

GList* IconPixbufs() {
  GList* list = nullptr;
  try {
    for (const TIconImage& image : ReadIconFile(LoadResourceData("MAINICON"))) {
      GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
      guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
      const int stride = gdk_pixbuf_get_rowstride(pixbuf);
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          const std::uint32_t argb = image.pixels[static_cast<std::size_t>(y * image.width + x)];
          guchar* p = pixels + y * stride + x * 4;
          p[0] = static_cast<guchar>(argb >> 16);
          p[1] = static_cast<guchar>(argb >> 8);
          p[2] = static_cast<guchar>(argb);
          p[3] = static_cast<guchar>(argb >> 24);
        }
      }
      list = g_list_append(list, pixbuf);
    }
  } catch (const EInvalidGraphic&) {
    // A window without an icon is still a window.
  }
  return list;
}

// Xlib calls this when the connection to the X server breaks, and ends the
// process itself if we return; GDK's own handler says it in several lines.
int OnDisplayLost(Display*) {
  std::fprintf(stderr, "%s: lost the connection to the display\n", g_get_prgname());
  _exit(1);
}

// ---- X errors ----

// Another client may destroy our window at any moment, and the requests that
// were already on their way to it then fail: those naming the window, and
// those naming what the server freed with it (the picture cairo draws through,
// say). GDK would end the process on any of them. All of this runs on the main
// thread, where Xlib is called.

// The windows this program made, by X id, kept after they are gone.
std::vector<XID> ourWindows;
bool windowDestroyedFromOutside = false;
XErrorHandler gdkErrorHandler = nullptr;
int renderErrorBase = -1;  // no RENDER extension
// A "no such resource" error that came before the news of a destroyed window
// could have: the news may be waiting in the event queue behind it.
std::optional<XErrorEvent> heldError;
Display* heldErrorDisplay = nullptr;

bool IsGoneResourceError(const XErrorEvent& error) {
  constexpr int kRenderBadPicture = 1;
  return error.error_code == BadWindow || error.error_code == BadDrawable || error.error_code == BadPixmap ||
         error.error_code == BadGC || (renderErrorBase >= 0 && error.error_code == renderErrorBase + kRenderBadPicture);
}

// Runs once the events already received have been handled: by then a window
// destroyed from outside has said so, and the held error was its fallout;
// otherwise it is a fault of ours, which GDK reports and ends the process on.
gboolean JudgeHeldError(gpointer) {
  XErrorEvent error = *std::exchange(heldError, std::nullopt);
  if (!windowDestroyedFromOutside && gdkErrorHandler) gdkErrorHandler(heldErrorDisplay, &error);
  return G_SOURCE_REMOVE;
}

int OnXError(Display* display, XErrorEvent* error) {
  if (!IsGoneResourceError(*error)) return gdkErrorHandler ? gdkErrorHandler(display, error) : 0;
  const bool ourWindow = std::find(ourWindows.begin(), ourWindows.end(), error->resourceid) != ourWindows.end();
  if (ourWindow || windowDestroyedFromOutside || heldError) return 0;
  heldError = *error;
  heldErrorDisplay = display;
  g_idle_add(JudgeHeldError, nullptr);
  return 0;
}

// GDK warns when another client destroys one of its windows; for us that is
// only another way of closing the window. Everything else GLib has to say goes
// out as it would have.
GLogWriterOutput QuietDestroyWarning(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  bool fromGdk = false;
  bool destroyed = false;
  for (gsize i = 0; i < count; ++i) {
    if (fields[i].length >= 0) continue;  // not text
    const auto* text = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) fromGdk = std::strcmp(text, "Gdk") == 0;
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) destroyed = std::strstr(text, "unexpectedly destroyed") != nullptr;
  }
  if (fromGdk && destroyed) return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, nullptr);
}

// ---- signals ----

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// How long the program has to end by itself after an ending signal: enough for
// the sound library to give up on a device that does not close (750 ms) and
// for the rest of the teardown, within the two seconds a user waits.
constexpr timespec kEndingGrace{1, 500'000'000};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// The application an ending signal ends; read and written on the main thread only.
TApplication* signalledApplication = nullptr;
// The watching thread tells the main loop through this pipe: one byte, the
// signal's number. Writing to a pipe is all it does of the loop's business.
int signalPipe[2] = {-1, -1};

// On the main thread: takes a signal the watching thread passed on, if one is
// waiting, and ends the program as closing its window does, with the shell's
// exit code for the signal.
void TakeEndingSignal() {
  unsigned char number = 0;
  if (signalPipe[0] >= 0 && read(signalPipe[0], &number, 1) == 1 && signalledApplication) {
    signalledApplication->SetExitCode(128 + number);
    signalledApplication->Terminate();
  }
}

gboolean OnEndingSignal(gint, GIOCondition, gpointer) {
  TakeEndingSignal();
  return G_SOURCE_CONTINUE;
}

// The first signal asks the main loop to end. If the main thread does not end
// the process within the grace, it is stuck past the point where the loop could
// have helped, and so is a user who presses Ctrl+C twice: the process ends at
// once, teardown or not.
[[noreturn]] void WatchEndingSignals() {
  const sigset_t set = EndingSignals();
  int first = 0;
  while (sigwait(&set, &first) != 0) {
  }
  const auto number = static_cast<unsigned char>(first);
  while (write(signalPipe[1], &number, 1) < 0 && errno == EINTR) {
  }
  siginfo_t info{};
  timespec left = kEndingGrace;
  int second = -1;
  const auto start = std::time(nullptr);
  while ((second = sigtimedwait(&set, &info, &left)) < 0 && errno == EINTR) {
    // Interrupted (by a debugger, say): wait out the rest of the grace, roughly.
    if (std::time(nullptr) - start > kEndingGrace.tv_sec) break;
  }
  _exit(128 + (second > 0 ? second : first));
}

// Signals are blocked in every thread, which the threads made later inherit, and
// taken by one thread of their own. That thread lives as long as the process:
// it is detached, and holds nothing that goes before the process does. An
// inherited "ignore" (a job started in the background by a script) is undone,
// as the program always ends on these signals.
void StartSignalWatch() {
  static const bool started = [] {
    const sigset_t set = EndingSignals();
    for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    if (pipe(signalPipe) != 0) return false;  // no watch: the signals' default action ends us
    // Read without waiting: the teardown looks for a signal that came after the loop.
    fcntl(signalPipe[0], F_SETFL, fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_unix_fd_add(signalPipe[0], G_IO_IN, OnEndingSignal, nullptr);
    std::thread(WatchEndingSignals).detach();
    return true;
  }();
  static_cast<void>(started);
}

}  // namespace

// ---- the application ----

struct Application {
  TApplication* app = nullptr;
  GtkWidget* owner = nullptr;  // never shown: the parent of message boxes
  bool nameSet = false;
  bool quitting = false;  // Quit came and the loop has not ended yet
  std::vector<GtkWidget*> openBoxes;
};

void ApplicationDeleter::operator()(Application* application) const {
  if (signalledApplication == application->app) signalledApplication = nullptr;
  if (application->owner) gtk_widget_destroy(application->owner);
  delete application;
}

ApplicationPtr Connect(TApplication& app) {
  // Before GTK starts any thread of its own, so that none of them takes a signal.
  StartSignalWatch();
  // Once per process, as GLib allows, and before anything is logged.
  static const bool logging = [] {
    g_log_set_writer_func(QuietDestroyWarning, nullptr, nullptr);
    return true;
  }();
  static_cast<void>(logging);
  signalledApplication = &app;
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) throw EStartupError("cannot open display");
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XSetIOErrorHandler(OnDisplayLost);
    int opcode = 0;
    int eventBase = 0;
    if (!XQueryExtension(display, "RENDER", &opcode, &eventBase, &renderErrorBase)) renderErrorBase = -1;
    gdkErrorHandler = XSetErrorHandler(OnXError);
  }

  ApplicationPtr application(new Application);
  application->app = &app;
  application->owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GList* icons = IconPixbufs();
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  return application;
}

void SetTitle(Application& application, std::string_view title) {
  const std::string text(title);
  // GLib takes the application name once; the owner window carries it too.
  if (!application.nameSet) g_set_application_name(text.c_str());
  application.nameSet = true;
  gtk_window_set_title(GTK_WINDOW(application.owner), text.c_str());
}

void RunLoop(Application& application) {
  gtk_main();
  application.quitting = false;
}

// Like a posted quit message: the loop ends once the handler that asked has
// returned, and the message boxes open in it end as a quit message ends them.
void Quit(Application& application) {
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

int MessageBox(Application* application, std::string_view text, std::string_view caption, unsigned flags) {
  if (application && application->quitting) return IDOK;
  const std::string message(text);
  const std::string title(caption);
  const bool stop = (flags & MB_ICONSTOP) != 0;
  GtkWidget* box =
      gtk_message_dialog_new(application ? GTK_WINDOW(application->owner) : nullptr, GTK_DIALOG_MODAL,
                             stop ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  if (stop) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
    gtk_widget_show(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (application) application->openBoxes.push_back(box);
  // A modal run keeps the main loop turning, so timers go on ticking behind it.
  gtk_dialog_run(GTK_DIALOG(box));
  if (application) std::erase(application->openBoxes, box);
  gtk_widget_destroy(box);
  return IDOK;
}

// ---- windows ----

namespace {

// A copy waiting for the next "draw", already in cairo's form.
struct PendingDraw {
  int x;
  int y;
  TBounds clip;
  SurfacePtr surface;
};

// The part of the client area a pending copy paints.
TBounds PaintedPart(const PendingDraw& draw) {
  const TBounds drawn{draw.x, draw.y, cairo_image_surface_get_width(draw.surface.get()),
                      cairo_image_surface_get_height(draw.surface.get())};
  return Intersection(drawn, draw.clip);
}

}  // namespace

struct Window {
  TForm* form = nullptr;
  GtkWidget* window = nullptr;  // null once the window is gone
  GtkWidget* client = nullptr;
  std::vector<PendingDraw> pending;
  // Surfaces already painted, kept for the next copies of their size: a frame is
  // half a megabyte that cairo would otherwise allocate and clear every tick.
  std::vector<SurfacePtr> spare;
  TBitmap background;

  // A cairo image holding the bitmap's pixels; cairo's RGB24 has our XRGB layout.
  SurfacePtr ToSurface(const TBitmap& bitmap) {
    auto same = std::find_if(spare.begin(), spare.end(), [&](const SurfacePtr& s) {
      return cairo_image_surface_get_width(s.get()) == bitmap.Width() &&
             cairo_image_surface_get_height(s.get()) == bitmap.Height();
    });
    SurfacePtr surface(nullptr, &cairo_surface_destroy);
    if (same != spare.end()) {
      surface = std::move(*same);
      spare.erase(same);
    } else {
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.Width(), bitmap.Height()));
    }
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int row = 0; row < bitmap.Height(); ++row) {
      std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride, bitmap.Row(row),
                  static_cast<std::size_t>(bitmap.Width()) * sizeof(TColor));
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
  }

  void Recycle(SurfacePtr surface) {
    constexpr std::size_t kMaxSpare = 2;
    if (spare.size() < kMaxSpare) spare.push_back(std::move(surface));
  }
};

namespace {

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const TForm& form = *w->form;
  // The background shows only where no pending copy is about to paint; a frame
  // that covers the whole client area, as every tick's does, leaves it nothing.
  const TBounds client{0, 0, form.ClientWidth(), form.ClientHeight()};
  const bool covered = std::any_of(w->pending.begin(), w->pending.end(),
                                   [&](const PendingDraw& draw) { return PaintedPart(draw).Contains(client); });
  if (!covered && client.Width > 0 && client.Height > 0) {
    w->background.SetSize(client.Width, client.Height);
    const TColor colour = form.Properties().Color;
    form.PaintBackground(w->background, colour == clBtnFace ? ButtonFaceColor(widget) : colour);
    SurfacePtr surface = w->ToSurface(w->background);
    PaintSurface(cr, surface.get(), 0, 0);
    w->Recycle(std::move(surface));
  }
  for (PendingDraw& draw : w->pending) {
    cairo_save(cr);
    cairo_rectangle(cr, draw.clip.Left, draw.clip.Top, draw.clip.Width, draw.clip.Height);
    cairo_clip(cr);
    PaintSurface(cr, draw.surface.get(), draw.x, draw.y);
    cairo_restore(cr);
    w->Recycle(std::move(draw.surface));
  }
  w->pending.clear();
  return TRUE;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  // GTK keeps sending this widget the pointer until the release: the capture.
  static_cast<Window*>(data)->form->LeftButtonDown(static_cast<int>(event->x), static_cast<int>(event->y));
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button != 1) return FALSE;
  static_cast<Window*>(data)->form->LeftButtonUp(static_cast<int>(event->x), static_cast<int>(event->y));
  return TRUE;
}

gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Window*>(data)->form->CancelMouseCapture();
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Window*>(data)->form->Close();
  return TRUE;  // the window stays until the loop has ended
}

// Only a window destroyed from outside gets here: ours disconnect first. The form
// closes as if its close box had been pressed, with no window left to show.
void OnDestroyedFromOutside(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  windowDestroyedFromOutside = true;
  w->window = nullptr;
  w->client = nullptr;
  w->pending.clear();
  w->form->Close();
}

}  // namespace

void WindowDeleter::operator()(Window* w) const {
  // A signal that came while the teardown waited (for a sound server that does
  // not answer, say) arrives after the loop that would have taken it: its exit
  // code still holds, as the program ends because of it.
  TakeEndingSignal();
  if (w->window) {
    g_signal_handlers_disconnect_by_data(w->window, w);
    gtk_widget_destroy(w->window);
  }
  delete w;
}

WindowPtr CreateWindow(TForm& form) {
  const TFormProperties& properties = form.Properties();
  WindowPtr w(new Window);
  w->form = &form;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w->window = GTK_WIDGET(window);
  const std::string caption(form.Caption());
  gtk_window_set_title(window, caption.c_str());
  gtk_window_set_resizable(window, properties.BorderStyle == TBorderStyle::bsSizeable);
  gtk_window_set_gravity(window, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window, properties.Left, properties.Top);

  w->client = gtk_drawing_area_new();
  gtk_widget_add_events(w->client, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_container_add(GTK_CONTAINER(window), w->client);
  g_signal_connect(w->client, "draw", G_CALLBACK(OnDraw), w.get());
  g_signal_connect(w->client, "button-press-event", G_CALLBACK(OnButtonPress), w.get());
  g_signal_connect(w->client, "button-release-event", G_CALLBACK(OnButtonRelease), w.get());
  g_signal_connect(w->client, "grab-broken-event", G_CALLBACK(OnGrabBroken), w.get());
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), w.get());
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroyedFromOutside), w.get());
  SetClientSize(*w, form.ClientWidth(), form.ClientHeight());

  gtk_widget_realize(w->window);
  GdkWindow* frame = gtk_widget_get_window(w->window);
  if (GDK_IS_X11_WINDOW(frame)) ourWindows.push_back(gdk_x11_window_get_xid(frame));
  auto decorations = static_cast<int>(GDK_DECOR_BORDER | GDK_DECOR_TITLE);
  auto functions = static_cast<int>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
  if (properties.BorderIcons & biSystemMenu) decorations |= GDK_DECOR_MENU;
  if (properties.BorderIcons & biMinimize) decorations |= GDK_DECOR_MINIMIZE;
  if (properties.BorderIcons & biMaximize) decorations |= GDK_DECOR_MAXIMIZE;
  // Minimising stays possible from the taskbar, as it is without a minimise box.
  functions |= GDK_FUNC_MINIMIZE;
  if (properties.BorderStyle == TBorderStyle::bsSizeable) {
    decorations |= GDK_DECOR_RESIZEH;
    functions |= GDK_FUNC_RESIZE | GDK_FUNC_MAXIMIZE;
  }
  gdk_window_set_decorations(frame, static_cast<GdkWMDecoration>(decorations));
  gdk_window_set_functions(frame, static_cast<GdkWMFunction>(functions));
  return w;
}

void SetClientSize(Window& w, int width, int height) {
  if (!w.window) return;
  gtk_widget_set_size_request(w.client, width, height);
  gtk_window_resize(GTK_WINDOW(w.window), width, height);
}

void Show(Window& w) {
  if (!w.window) return;
  gtk_widget_show_all(w.window);
  gtk_window_move(GTK_WINDOW(w.window), w.form->Properties().Left, w.form->Properties().Top);
}

// Sent to the display at once: what follows a hide may take a while (the sound
// output's release, at the end), and the window must not linger meanwhile.
void Hide(Window& w) {
  if (!w.window) return;
  gtk_widget_hide(w.window);
  gdk_display_flush(gtk_widget_get_display(w.window));
}

bool Showing(const Window& w) { return w.window && gtk_widget_get_visible(w.window); }

void* NativeHandle(const Window& w) { return w.window; }

void Draw(Window& w, const TBounds& clip, int x, int y, const TBitmap& bitmap) {
  if (!w.client) return;
  PendingDraw draw{x, y, clip, w.ToSurface(bitmap)};
  // While the window is not drawn (minimised, hidden) copies would pile up; one that
  // the new copy paints over entirely will never be seen, so it goes.
  const TBounds covered = PaintedPart(draw);
  for (auto it = w.pending.begin(); it != w.pending.end();) {
    if (covered.Contains(PaintedPart(*it))) {
      w.Recycle(std::move(it->surface));
      it = w.pending.erase(it);
    } else {
      ++it;
    }
  }
  w.pending.push_back(std::move(draw));
  gtk_widget_queue_draw_area(w.client, clip.Left, clip.Top, clip.Width, clip.Height);
}

// ---- timers ----

struct Timer {
  TTimer* timer;
  unsigned interval;
  guint source = 0;
};

void TimerDeleter::operator()(Timer* timer) const {
  if (timer->source != 0) g_source_remove(timer->source);
  delete timer;
}

namespace {

// One-shot timeouts, each armed as the last one is dispatched and before the
// handler runs: a handler that opens a message box (the error box included) runs
// a nested loop, in which GLib would not dispatch a source still inside its own
// callback. Only one is ever pending, and a late one is not made up. Below
// redraw priority, as timer messages are, so a slow tick cannot starve the screen.
gboolean OnTimeout(gpointer data) {
  auto* timer = static_cast<Timer*>(data);
  timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, timer->interval, OnTimeout, timer, nullptr);
  timer->timer->Fire();  // may free `timer`: not touched again
  return G_SOURCE_REMOVE;
}

}  // namespace

TimerPtr StartTimer(TTimer& timer, unsigned interval) {
  TimerPtr native(new Timer{&timer, interval});
  native->source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, interval, OnTimeout, native.get(), nullptr);
  return native;
}

}  // namespace vcl::backend
