// GTK backend: what GDK says that is no news to the program (GdkMessages.h).
#include "platform/gtk/GdkMessages.h"

#include <gdk/gdk.h>

#include <cstring>
#include <string_view>

namespace vcl::backend::gtk {

namespace {

bool IsDestroyedWindowWarning(std::string_view message) {
  return message.find("unexpectedly destroyed") != std::string_view::npos;
}

bool IsSeatlessCritical(GLogLevelFlags level, std::string_view message) {
  if ((level & G_LOG_LEVEL_CRITICAL) == 0 || !(message.starts_with("gdk_seat_get_keyboard: assertion") ||
                                               message.starts_with("gdk_seat_get_pointer: assertion"))) {
    return false;
  }
  GdkDisplay* display = gdk_display_get_default();
  return display && !gdk_display_get_default_seat(display);
}

// Only the main thread sets it, and only the main thread tears windows down.
bool tearingDownGoneWindow = false;

bool IsGoneFrameClockMessage(std::string_view domain, std::string_view message) {
  return tearingDownGoneWindow &&
         ((domain == "Gdk" && message.starts_with("gdk_frame_clock_")) ||
          (domain == "GLib-GObject" && (message.starts_with("invalid (NULL) pointer instance") ||
                                        message.starts_with("g_signal_handler_disconnect: assertion"))));
}

GLogWriterOutput WriteUnlessExpected(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain;
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    if (fields[i].length >= 0) continue;  // not text
    const auto* text = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = text;
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = text;
  }
  const bool fromGdk = domain == "Gdk";
  if ((fromGdk && (IsDestroyedWindowWarning(message) || IsSeatlessCritical(level, message))) ||
      IsGoneFrameClockMessage(domain, message)) {
    return G_LOG_WRITER_HANDLED;
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

void QuietExpectedGdkMessages() {
  static const bool installed = [] {
    g_log_set_writer_func(WriteUnlessExpected, nullptr, nullptr);
    return true;
  }();
  static_cast<void>(installed);
}

void TearDownOfGoneWindow(bool underway) { tearingDownGoneWindow = underway; }

}  // namespace vcl::backend::gtk
