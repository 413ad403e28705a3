// GTK 3 backend of the class library (X11; asks GDK for X11 first so the window
// keeps its place under XWayland).
// Implements: TApplication (connect, title, main loop, terminate, message box),
// TForm (a fixed window placed at its designed spot, a close box only, icons from
// "MAINICON", client size), TPaintBox::Draw and clicks, TTimer on the GLib main loop.
//
// What a repaint shows: GTK draws a widget only from its "draw" signal, so a
// TPaintBox::Draw is kept as a pending copy and put on screen by the next draw,
// once. Any later draw the window system asks for shows the form's background,
// exactly as an uncovered part of the window would show until the next tick.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Forms.h"
#include "platform/IconFile.h"

namespace vcl {

namespace {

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

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// An XRGB bitmap as a cairo image; cairo's RGB24 has the same layout, so rows are
// copied as they are.
SurfacePtr ToSurface(const TBitmap& bitmap) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.Width(), bitmap.Height()),
                     &cairo_surface_destroy);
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

void PaintSurface(cairo_t* cr, cairo_surface_t* surface, int x, int y) {
  cairo_set_source_surface(cr, surface, x, y);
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

}  // namespace

// ---- application ----

struct TApplication::Native {
  GtkWidget* owner = nullptr;  // never shown: the parent of message boxes
  bool looping = false;
  bool nameSet = false;
};

void TApplication::Initialize() {
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) throw EStartupError("cannot open display");
  if (!native_) native_ = new Native;
  native_->owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GList* icons = IconPixbufs();
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  UpdateTitle();
}

void TApplication::ReleaseNative() {
  if (!native_) return;
  if (native_->owner) gtk_widget_destroy(native_->owner);
  delete native_;
  native_ = nullptr;
}

void TApplication::UpdateTitle() {
  if (!native_ || title_.empty()) return;
  // GLib takes the application name once; the owner window carries it too.
  if (!native_->nameSet) g_set_application_name(title_.c_str());
  native_->nameSet = true;
  gtk_window_set_title(GTK_WINDOW(native_->owner), title_.c_str());
}

void TApplication::ShowMainForm() { mainForm_->Show(); }

void TApplication::RunMessageLoop() {
  if (terminated_) return;
  native_->looping = true;
  gtk_main();
  native_->looping = false;
}

// Like a posted quit message: the loop ends once the handler that asked has returned.
void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (native_ && native_->looping) {
    g_idle_add_full(G_PRIORITY_HIGH, [](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
  }
}

int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  const std::string message(text);
  const std::string title(caption);
  const bool stop = (flags & MB_ICONSTOP) != 0;
  GtkWidget* box = gtk_message_dialog_new(native_ ? GTK_WINDOW(native_->owner) : nullptr, GTK_DIALOG_MODAL,
                                          stop ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s",
                                          message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  if (stop) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
    gtk_widget_show(icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  // A modal run keeps the main loop turning, so timers go on ticking behind it.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return IDOK;
}

// ---- form ----

// A paint box's copy waiting for the next draw, already in cairo's form.
struct PendingDraw {
  int x;
  int y;
  int width;
  int height;
  TBounds clip;
  SurfacePtr surface;
};

namespace {

// The part of the client area a pending copy paints.
TBounds PaintedPart(const PendingDraw& draw) {
  const int left = std::max(draw.x, draw.clip.Left);
  const int top = std::max(draw.y, draw.clip.Top);
  const int right = std::min(draw.x + draw.width, draw.clip.Left + draw.clip.Width);
  const int bottom = std::min(draw.y + draw.height, draw.clip.Top + draw.clip.Height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

bool Contains(const TBounds& outer, const TBounds& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top &&
         inner.Left + inner.Width <= outer.Left + outer.Width && inner.Top + inner.Height <= outer.Top + outer.Height;
}

}  // namespace

struct TForm::Native {
  GtkWidget* window = nullptr;
  GtkWidget* client = nullptr;
  TPaintBox* pressed = nullptr;  // the paint box a left press began on
  std::vector<PendingDraw> pending;
  TBitmap background;
};

namespace {

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* form = static_cast<TForm*>(data);
  TForm::Native* native = form->NativeWindow();
  // The background shows only where no pending copy is about to paint; a frame
  // that covers the whole client area, as every tick's does, leaves it nothing.
  const TBounds client{0, 0, form->ClientWidth(), form->ClientHeight()};
  const bool covered = std::any_of(native->pending.begin(), native->pending.end(),
                                   [&](const PendingDraw& draw) { return Contains(PaintedPart(draw), client); });
  if (!covered && client.Width > 0 && client.Height > 0) {
    native->background.SetSize(client.Width, client.Height);
    const TColor colour = form->Properties().Color;
    form->PaintBackground(native->background, colour == clBtnFace ? ButtonFaceColor(widget) : colour);
    PaintSurface(cr, ToSurface(native->background).get(), 0, 0);
  }
  for (const PendingDraw& draw : native->pending) {
    cairo_save(cr);
    cairo_rectangle(cr, draw.clip.Left, draw.clip.Top, draw.clip.Width, draw.clip.Height);
    cairo_clip(cr);
    PaintSurface(cr, draw.surface.get(), draw.x, draw.y);
    cairo_restore(cr);
  }
  native->pending.clear();
  return TRUE;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* form = static_cast<TForm*>(data);
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  // GTK keeps sending this widget the pointer until release: the capture.
  form->NativeWindow()->pressed =
      dynamic_cast<TPaintBox*>(form->ControlAt(static_cast<int>(event->x), static_cast<int>(event->y)));
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* form = static_cast<TForm*>(data);
  if (event->button != 1) return FALSE;
  TPaintBox* box = form->NativeWindow()->pressed;
  form->NativeWindow()->pressed = nullptr;
  if (box && form->ControlAt(static_cast<int>(event->x), static_cast<int>(event->y)) == box) box->Click();
  return TRUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<TForm*>(data)->Close();
  return TRUE;  // the window stays until the loop has ended
}

}  // namespace

void TForm::CreateHandle() {
  native_ = new Native;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  native_->window = GTK_WIDGET(window);
  gtk_window_set_title(window, caption_.c_str());
  gtk_window_set_resizable(window, properties_.BorderStyle == TBorderStyle::bsSizeable);
  gtk_window_set_gravity(window, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window, properties_.Left, properties_.Top);

  native_->client = gtk_drawing_area_new();
  gtk_widget_add_events(native_->client, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_container_add(GTK_CONTAINER(window), native_->client);
  g_signal_connect(native_->client, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(native_->client, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(native_->client, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
  UpdateClientSize();

  gtk_widget_realize(native_->window);
  GdkWindow* frame = gtk_widget_get_window(native_->window);
  auto decorations = static_cast<int>(GDK_DECOR_BORDER | GDK_DECOR_TITLE);
  auto functions = static_cast<int>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
  if (properties_.BorderIcons & biSystemMenu) decorations |= GDK_DECOR_MENU;
  if (properties_.BorderIcons & biMinimize) decorations |= GDK_DECOR_MINIMIZE;
  if (properties_.BorderIcons & biMaximize) decorations |= GDK_DECOR_MAXIMIZE;
  // Minimising stays possible from the taskbar, as it is without a minimise box.
  functions |= GDK_FUNC_MINIMIZE;
  if (properties_.BorderStyle == TBorderStyle::bsSizeable) {
    decorations |= GDK_DECOR_RESIZEH;
    functions |= GDK_FUNC_RESIZE | GDK_FUNC_MAXIMIZE;
  }
  gdk_window_set_decorations(frame, static_cast<GdkWMDecoration>(decorations));
  gdk_window_set_functions(frame, static_cast<GdkWMFunction>(functions));
}

void TForm::DestroyHandle() {
  if (!native_) return;
  gtk_widget_destroy(native_->window);
  delete native_;
  native_ = nullptr;
}

void TForm::UpdateClientSize() {
  if (!native_) return;
  gtk_widget_set_size_request(native_->client, clientWidth_, clientHeight_);
  gtk_window_resize(GTK_WINDOW(native_->window), clientWidth_, clientHeight_);
}

void* TForm::Handle() const { return native_ ? native_->window : nullptr; }

bool TForm::Showing() const { return native_ && gtk_widget_get_visible(native_->window); }

void TForm::Show() {
  if (!native_) return;
  gtk_widget_show_all(native_->window);
  gtk_window_move(GTK_WINDOW(native_->window), properties_.Left, properties_.Top);
}

void TForm::Hide() {
  if (native_) gtk_widget_hide(native_->window);
}

// ---- paint box ----

void TPaintBox::Draw(int x, int y, const TBitmap& bitmap) {
  TForm::Native* native = Parent().NativeWindow();
  if (!native || bitmap.Width() == 0 || bitmap.Height() == 0) return;
  const TBounds box = Bounds();
  PendingDraw draw{box.Left + x, box.Top + y, bitmap.Width(), bitmap.Height(), box, ToSurface(bitmap)};
  // While the window is not drawn (minimised, hidden) copies would pile up; one that
  // the new copy paints over entirely will never be seen, so it goes.
  const TBounds covered = PaintedPart(draw);
  std::erase_if(native->pending, [&](const PendingDraw& old) { return Contains(covered, PaintedPart(old)); });
  native->pending.push_back(std::move(draw));
  gtk_widget_queue_draw_area(native->client, box.Left, box.Top, box.Width, box.Height);
}

// ---- timer ----

struct TTimer::Native {
  guint source = 0;
};

void TTimer::UpdateTimer() {
  StopTimer();
  if (!enabled_ || interval_ == 0 || !onTimer_) return;
  native_ = new Native;
  // GLib re-arms a timeout from the moment it was dispatched: ticks are never made
  // up and never pile up. Below redraw priority, as timer messages are, so a slow
  // tick cannot starve the screen.
  native_->source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, interval_, [](gpointer data) -> gboolean {
    static_cast<TTimer*>(data)->Fire();
    return G_SOURCE_CONTINUE;
  }, this, nullptr);
}

void TTimer::StopTimer() {
  if (!native_) return;
  g_source_remove(native_->source);
  delete native_;
  native_ = nullptr;
}

}  // namespace vcl
