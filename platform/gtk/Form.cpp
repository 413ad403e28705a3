// GTK 3 backend of the class library, window part.
// Implements: CreateFormWindow, SetClientSize, Show, Hide, Showing, ButtonFace,
// NativeHandle, Draw, the window's Destroy.
//
// What a repaint shows: GTK draws a widget only from its "draw" signal, so a Draw
// is kept as a pending copy and put on screen by the next "draw", once. Any later
// "draw" the window system asks for shows the form's background, exactly as an
// uncovered part of the window would show until the next tick. On a scaled
// screen (GDK_SCALE=2) copies are enlarged pixel for pixel, never smoothed.
//
// A window destroyed by another client closes the form. A hidden window leaves
// the screen at once, before any step of the teardown that may take a while.
//
// The picture takes the keyboard focus whenever its window does; to screen
// readers the client area is a focusable image named by the form's ClientLabel,
// so a reader says its name when the window is activated and again when a box
// closes. The keys are taken on their way through the window, where they reach
// our handlers first, whatever has the focus inside, and are reported as they are.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/GdkMessages.h"
#include "platform/gtk/Gtk.h"
#include "platform/gtk/XErrors.h"

namespace vcl::backend {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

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

// Nearest-neighbour, so a scaled screen shows each pixel as a sharp square.
void PaintSurface(cairo_t* cr, cairo_surface_t* surface, int x, int y) {
  cairo_set_source_surface(cr, surface, x, y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
}

}  // namespace

struct NativeWindow {
  TFormProperties properties;
  WindowEvents events;
  int clientWidth = 0;
  int clientHeight = 0;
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

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // The background shows only where no pending copy is about to paint; a frame
  // that covers the whole client area, as every tick's does, leaves it nothing.
  const TBounds client{0, 0, w->clientWidth, w->clientHeight};
  const bool covered = std::any_of(w->pending.begin(), w->pending.end(),
                                   [&](const PendingDraw& draw) { return PaintedPart(draw).Contains(client); });
  if (!covered && client.Width > 0 && client.Height > 0) {
    w->background.SetSize(client.Width, client.Height);
    w->events.PaintBackground(w->background);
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
  static_cast<NativeWindow*>(data)->events.LeftButtonDown(static_cast<int>(event->x), static_cast<int>(event->y));
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button != 1) return FALSE;
  static_cast<NativeWindow*>(data)->events.LeftButtonUp(static_cast<int>(event->x), static_cast<int>(event->y));
  return TRUE;
}

gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<NativeWindow*>(data)->events.CancelMouseCapture();
  return FALSE;
}

// GDK marks no repeats: a key held down goes down again and again.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  const Key key = gtk::KeyOf(event->keyval);
  static_cast<NativeWindow*>(data)->events.KeyDown(key, false);
  return key != Key::Other;
}

gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
  const Key key = gtk::KeyOf(event->keyval);
  static_cast<NativeWindow*>(data)->events.KeyUp(key);
  return key != Key::Other;
}

// The window takes the focus back from the box a key opened, the key perhaps
// still down.
gboolean OnFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer data) {
  gtk::ReportHeldKeys(widget, static_cast<NativeWindow*>(data)->events.KeyDown);
  return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
  static_cast<NativeWindow*>(data)->events.FocusLost();
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<NativeWindow*>(data)->events.Close();
  return TRUE;  // the window stays until the loop has ended
}

// Another client destroyed the window: GTK tears down its widgets next.
gboolean OnDestroyEvent(GtkWidget*, GdkEvent*, gpointer) {
  gtk::TearDownOfGoneWindow(true);
  return FALSE;
}

// Only a window destroyed from outside gets here: ours disconnect first. The form
// closes as if its close box had been pressed, with no window left to show.
void OnDestroyedFromOutside(GtkWidget*, gpointer data) {
  gtk::TearDownOfGoneWindow(false);
  auto* w = static_cast<NativeWindow*>(data);
  gtk::NoteWindowDestroyedFromOutside();
  w->window = nullptr;
  w->client = nullptr;
  w->pending.clear();
  w->events.Close();
}

}  // namespace

void Destroy(NativeWindow* w) {
  if (w->window) {
    g_signal_handlers_disconnect_by_data(w->window, w);
    gtk_widget_destroy(w->window);
  }
  delete w;
}

WindowPtr CreateFormWindow(const TFormProperties& properties, WindowEvents events) {
  WindowPtr w(new NativeWindow, &Destroy);
  w->properties = properties;
  w->events = std::move(events);
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w->window = GTK_WIDGET(window);
  const std::string caption(properties.Caption);
  gtk_window_set_title(window, caption.c_str());
  gtk_window_set_resizable(window, properties.BorderStyle == TBorderStyle::bsSizeable);
  gtk_window_set_gravity(window, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window, properties.Left, properties.Top);

  w->client = gtk_drawing_area_new();
  gtk_widget_add_events(w->client, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_container_add(GTK_CONTAINER(window), w->client);
  if (!properties.ClientLabel.empty()) {
    AtkObject* accessible = gtk_widget_get_accessible(w->client);
    atk_object_set_role(accessible, ATK_ROLE_IMAGE);
    atk_object_set_name(accessible, std::string(properties.ClientLabel).c_str());
  }
  // The window's focus widget from the start: it has the focus whenever the
  // window is active, and GTK gives it back when the window is activated again.
  gtk_widget_set_can_focus(w->client, TRUE);
  gtk_widget_grab_focus(w->client);
  g_signal_connect(w->client, "draw", G_CALLBACK(OnDraw), w.get());
  g_signal_connect(w->client, "button-press-event", G_CALLBACK(OnButtonPress), w.get());
  g_signal_connect(w->client, "button-release-event", G_CALLBACK(OnButtonRelease), w.get());
  g_signal_connect(w->client, "grab-broken-event", G_CALLBACK(OnGrabBroken), w.get());
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), w.get());
  g_signal_connect(window, "key-release-event", G_CALLBACK(OnKeyRelease), w.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocusIn), w.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocusOut), w.get());
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), w.get());
  g_signal_connect(window, "destroy-event", G_CALLBACK(OnDestroyEvent), w.get());
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroyedFromOutside), w.get());
  SetClientSize(*w, properties.ClientWidth, properties.ClientHeight);

  gtk_widget_realize(w->window);
  GdkWindow* frame = gtk_widget_get_window(w->window);
  gtk::NoteOurWindow(frame);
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

void SetClientSize(NativeWindow& w, int width, int height) {
  w.clientWidth = width;
  w.clientHeight = height;
  if (!w.window) return;
  gtk_widget_set_size_request(w.client, width, height);
  gtk_window_resize(GTK_WINDOW(w.window), width, height);
}

void Show(NativeWindow& w) {
  if (!w.window) return;
  gtk_widget_show_all(w.window);
  gtk_window_move(GTK_WINDOW(w.window), w.properties.Left, w.properties.Top);
}

// Sent to the display at once: what follows a hide may take a while (the sound
// output's release, at the end), and the window must not linger meanwhile.
void Hide(NativeWindow& w) {
  if (!w.window) return;
  gtk_widget_hide(w.window);
  gdk_display_flush(gtk_widget_get_display(w.window));
}

bool Showing(const NativeWindow& w) { return w.window && gtk_widget_get_visible(w.window); }

void* NativeHandle(const NativeWindow& w) { return w.window; }

// The drawing area's background, or the theme's where the area has none.
std::optional<TColor> ButtonFace(NativeWindow& w) {
  if (!w.client) return std::nullopt;
  GdkRGBA rgba{0.965, 0.961, 0.957, 1.0};
  GtkStyleContext* style = gtk_widget_get_style_context(w.client);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_background_color(style, GTK_STATE_FLAG_NORMAL, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (rgba.alpha == 0.0) gtk_style_context_lookup_color(style, "theme_bg_color", &rgba);
  auto channel = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
  return RGBColor(channel(rgba.red), channel(rgba.green), channel(rgba.blue));
}

void Draw(NativeWindow& w, const TBounds& clip, int x, int y, const TBitmap& bitmap) {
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

}  // namespace vcl::backend
