// The web backend's timers: the browser's setTimeout (timer.js), which the
// page's Pause control stops and starts again. What happens in a hidden tab and
// while paused is said at the top of timer.js.
#include <emscripten.h>

#include <utility>

#include "platform/Backend.h"
#include "platform/web/Page.h"

namespace vcl::backend {

struct NativeTimer {
  TimerEvent fire;
};

void Destroy(NativeTimer* timer) {
  TessarineDisarmTimer(timer);
  delete timer;
}

TimerPtr StartTimer(std::string_view, unsigned interval, TimerEvent fire) {
  TimerPtr timer(new NativeTimer{std::move(fire)}, &Destroy);
  TessarineArmTimer(timer.get(), interval);
  return timer;
}

}  // namespace vcl::backend

// A tick (timer.js calls it). The handler may free the timer: its event is called from a copy.
extern "C" EMSCRIPTEN_KEEPALIVE void TessarineTimerFire(vcl::backend::NativeTimer* timer) {
  const vcl::backend::TimerEvent fire = timer->fire;
  fire();
}
