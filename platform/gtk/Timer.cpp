// GTK 3 backend of the class library, timer part.
// Implements: StartTimer, the timer's Destroy.
//
// One-shot timeouts, each armed as the last one is dispatched and before the
// handler runs: a handler that opens a message box (the error box included) runs
// a nested loop, in which GLib would not dispatch a source still inside its own
// callback. Only one is ever pending, and a late one is not made up. Below
// redraw priority, as timer messages are, so a slow tick cannot starve the screen.
#include <utility>

#include "platform/gtk/Gtk.h"

namespace vcl::backend {

struct NativeTimer {
  TimerEvent fire;
  unsigned interval;
  guint source = 0;
};

void Destroy(NativeTimer* timer) {
  if (timer->source != 0) g_source_remove(timer->source);
  delete timer;
}

namespace {

gboolean OnTimeout(gpointer data) {
  auto* timer = static_cast<NativeTimer*>(data);
  timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, timer->interval, OnTimeout, timer, nullptr);
  const TimerEvent fire = timer->fire;  // the handler may free `timer`: not touched again
  fire();
  return G_SOURCE_REMOVE;
}

}  // namespace

TimerPtr StartTimer(std::string_view, unsigned interval, TimerEvent fire) {
  TimerPtr timer(new NativeTimer{std::move(fire), interval}, &Destroy);
  timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, interval, OnTimeout, timer.get(), nullptr);
  return timer;
}

}  // namespace vcl::backend
